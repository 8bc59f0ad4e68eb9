#include "converters/pack.h"

#include "common/textconv.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>

namespace {

std::string two(int n)
{
    return std::string(1, (char)('0' + n / 10 % 10)) + (char)('0' + n % 10);
}

// A piece reads as a field does: up to its first NUL, so a piece beyond a short record's end adds
// nothing and no NUL reaches the SQL text.
std::string piece_text(const Rec& r, int entry, PackPiece p)
{
    return r.str(entry + p.off, p.len);
}

// The bytes of a key of at most 8 bytes as one number (every combination key is 2 to 6 digits).
std::uint64_t key_code(std::string_view k)
{
    std::uint64_t c = 0;
    std::memcpy(&c, k.data(), std::min<size_t>(k.size(), sizeof c));
    return c;
}

} // namespace

fb::Value pack_val(const std::string& text)
{
    return text_val(rtrim_sp(text));
}

Val pack_pos(PackGroup g, PackPiece piece, std::vector<int> runs)
{
    return C([g, piece, runs = std::move(runs)](const Rec& r, fb::Params& out) {
        int e = 0;
        for (int n : runs) {
            std::string t;
            for (int i = 0; i < n && e < g.count; ++i, ++e)
                t += piece_text(r, g.off + e * g.stride, piece);
            out.push_back(pack_val(t));
        }
    });
}

Val pack_match(PackGroup g, PackPiece piece, std::vector<std::string> keys)
{
    // An entry's key (at most 8 bytes, as every combination key is) read as one number, so the match
    // is a hash look-up without a string per entry: the odds records hold hundreds of entries.
    auto col = std::make_shared<std::unordered_map<std::uint64_t, size_t>>();
    for (size_t i = 0; i < keys.size(); ++i)
        col->emplace(key_code(keys[i]), i);
    size_t n = keys.size();
    int klen = keys.empty() ? 0 : (int)keys[0].size();
    return C([g, piece, col, n, klen](const Rec& r, fb::Params& out) {
        // One pass over the entries sorts them into their columns, each in record order.
        std::vector<std::string> text(n);
        for (int e = 0; e < g.count; ++e) {
            int base = g.off + e * g.stride;
            std::string_view k = r.raw(base, klen);
            if ((int)k.size() != klen)
                continue;
            auto it = col->find(key_code(k));
            if (it != col->end())
                text[it->second] += piece_text(r, base, piece);
        }
        for (const std::string& t : text)
            out.push_back(pack_val(t));
    });
}

std::vector<std::string> first_keys(int n)
{
    std::vector<std::string> k;
    for (int h = 1; h <= n; ++h)
        k.push_back(two(h));
    return k;
}

std::vector<std::string> pair_keys(int n)
{
    std::vector<std::string> k;
    for (int h = 1; h <= n; ++h)
        for (int j = h + 1; j <= n; ++j)
            k.push_back(two(h) + two(j));
    return k;
}

std::vector<std::string> ordered_pair_keys(int n)
{
    std::vector<std::string> k;
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j)
            if (i != j)
                k.push_back(two(i) + two(j));
    return k;
}
