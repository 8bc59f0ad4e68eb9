#include "converters/registry.h"

#include "converters/converters.h"

#include <map>
#include <string>

namespace {
std::map<std::string, const ConvSpec*>& specs()
{
    static std::map<std::string, const ConvSpec*> m;
    return m;
}
}

RegisterSpec::RegisterSpec(const ConvSpec& s)
{
    specs()[s.table] = &s;
}

const ConvSpec* conv_spec(const char* table)
{
    auto it = specs().find(table);
    return it == specs().end() ? nullptr : it->second;
}
