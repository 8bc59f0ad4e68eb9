#include "converters/converters.h"
#include "converters/convcore.h"

// Not described yet.
int conv_dm_record(std::string_view) { return conv_unknown; }
int conv_ys_record(std::string_view) { return conv_unknown; }
