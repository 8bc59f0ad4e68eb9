#pragma once
// The record dispatchers of the update thread: the record identifier (its first two bytes) chooses the
// converter, whose result comes back unchanged; -100 when no converter serves the identifier.
#include <string>
#include <string_view>

// The stored-data and real-time passes. spec "0B41" / "0B42" sends O1 / O2 to the odds time series.
int conv_record(std::string_view spec, std::string_view rec);
// The before-post-time pass: O1 to O6 only. spec is not used.
int conv_bodds_record(std::string_view spec, std::string_view rec);
// The kind name of a record identifier (the whole text is compared); empty for "IT".
std::string get_recspec_name(std::string_view id);
