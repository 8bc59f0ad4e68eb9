#pragma once
// combo_pack: one text column that joins fixed-width sub-fields (odds, vote counts) of a record's
// combination entries exactly as the record holds them, blanks included, in record order.
#include "converters/convcore.h"

#include <string>
#include <vector>

// A repeated group of combination entries; the combination text starts each entry.
struct PackGroup {
    int off;    // first entry
    int count;  // entries
    int stride; // entry size
};

// The sub-field of an entry that a packed column takes (offset within the entry, length).
struct PackPiece {
    int off;
    int len;
};

// The joined text as a value: right-trimmed, none (NULL) when blank or when nothing was joined.
fb::Value pack_val(const std::string& text);

// By position: the entries are consumed in record order from the group's first entry, runs[i] of
// them for value i; no entry is tested.
Val pack_pos(PackGroup g, PackPiece piece, std::vector<int> runs);

// By match: one value per key, in key order; an entry belongs to the key equal to its first
// key-length combination characters as they stand (all keys are of one length).
Val pack_match(PackGroup g, PackPiece piece, std::vector<std::string> keys);

// Column keys, two digits per horse: first horse 01..n; pairs h<k<=n in the order 0102, 0103 ...
// 0203 ...; ordered pairs i!=j of 1..n in the order 0102 ... 01nn, 0201, 0203 ...
std::vector<std::string> first_keys(int n);
std::vector<std::string> pair_keys(int n);
std::vector<std::string> ordered_pair_keys(int n);
