#include "converters/converters.h"
#include "converters/convcore.h"

// Not described yet.
int conv_ck_record(std::string_view) { return conv_unknown; }
int conv_hs_record(std::string_view) { return conv_unknown; }
int conv_hy_record(std::string_view) { return conv_unknown; }
