#include "converters/converters.h"
#include "converters/convcore.h"

// Not described yet.
int conv_br_record(std::string_view) { return conv_unknown; }
int conv_bn_record(std::string_view) { return conv_unknown; }
int conv_hn_record(std::string_view) { return conv_unknown; }
int conv_sk_record(std::string_view) { return conv_unknown; }
int conv_rc_record(std::string_view) { return conv_unknown; }
