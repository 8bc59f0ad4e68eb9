#pragma once
#include "converters/convcore.h"

// Makes a member's description findable by its table through conv_spec().
struct RegisterSpec {
    explicit RegisterSpec(const ConvSpec& s);
};
