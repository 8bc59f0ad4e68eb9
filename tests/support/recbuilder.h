#pragma once
#include <string>
#include <utility>
#include <vector>

// Builds a record of a kind at its full length: blanks everywhere, each (offset, UTF-8 text) written
// in CP932 at its offset, CR LF in the last two bytes. The kind's identifier goes to offset 0 unless a
// field overwrites it.
std::string build_record(const std::string& id, int len, const std::vector<std::pair<int, std::string>>& fields);

// The same with a data kind and creation date in the header.
std::string build_record(const std::string& id, int len, char datf, const std::string& datmkdt,
                         const std::vector<std::pair<int, std::string>>& fields);

// Text of n bytes of a repeated digit pattern, for filling numeric fields with distinct values.
std::string digits(int n, int seed);
