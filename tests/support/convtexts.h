#pragma once
// Field texts the converter tests fill records with.
#include <string>
#include <utility>
#include <vector>

// Full-width kana and kanji of exactly n CP932 bytes (n even), varied by seed.
std::string wide(int n, int seed);
// Half-width katakana of exactly n CP932 bytes.
std::string half(int n);
// Two digits, leading zero kept.
std::string z2(int n);
std::string blanks(int n);

// A distinct text of n ASCII bytes per call (one-byte texts draw from their own counter), so a value
// found in the wrong column shows.
struct Distinct {
    int n = 0, n1 = 0;
    std::string next(int len);
};

// The race key and meeting of the tests' race: date 20240310, racecourse 06, meeting 01, day 05,
// race 11, as (offset, text) fields of a race record.
std::vector<std::pair<int, std::string>> race_header();
