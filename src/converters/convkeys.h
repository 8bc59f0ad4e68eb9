#pragma once
// Pieces the record-kind tables share: the race key most kinds are stored under, and the builders of
// plain specs and result blocks.
#include "converters/convcore.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// Date, racecourse and race number at the offsets of every race record.
inline const std::vector<KeyField> race_key = {{"OPDT", 11, 8}, {"RCOURSECD", 19, 2}, {"RNO", 25, 2}};

// The race key followed by further key fields.
inline std::vector<KeyField> race_key_with(std::initializer_list<KeyField> more)
{
    std::vector<KeyField> k = race_key;
    k.insert(k.end(), more);
    return k;
}

// One row per announcement: meeting, day and announcement time follow the race key.
inline const std::vector<KeyField> rls_key =
    race_key_with({{"KAI", 21, 2}, {"NITIME", 23, 2}, {"RLSDTTM", 27, 8}});

// A spec without hooks, for the kinds that are a key and a value list only.
inline ConvSpec make_spec(const char* id, int len, const char* table, std::vector<KeyField> keys,
                          std::vector<Val> values)
{
    ConvSpec s;
    s.id = id;
    s.len = len;
    s.table = table;
    s.keys = std::move(keys);
    s.values = std::move(values);
    return s;
}

// Appends count sub-fields of len bytes each from off on (the runs of a results block).
inline void add_runs(std::vector<std::pair<int, int>>& v, int off, int len, int count)
{
    for (int i = 0; i < count; ++i)
        v.emplace_back(off + i * len, len);
}

// An owner's or breeder's 60-byte results, this year's and the career total: set year, prize-money
// total, added-prize total and finishing-count block.
inline Val small_year_blk(int off)
{
    return GS(off, 2, 60, {{0, 4}, {4, 10}, {14, 10}, {24, 36}});
}
