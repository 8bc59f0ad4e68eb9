#include "converters/converters.h"
#include "converters/convcore.h"

// Not described yet.
int conv_tk_record(std::string_view) { return conv_unknown; }
