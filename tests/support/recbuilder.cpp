/*
 * Fills a blank byte buffer in layers: the identifier first, then the fields in list order, so a
 * later one overwrites an earlier, and the line end last, over whatever a field left there.
 */
#include "support/recbuilder.h"

#include "common/textconv.h"

#include <cstring>

std::string build_record(const std::string& id, int len, const std::vector<std::pair<int, std::string>>& fields)
{
    std::string r((size_t)len, ' ');
    std::memcpy(r.data(), id.data(), std::min<size_t>(id.size(), r.size()));
    for (const auto& [off, text] : fields) {
        std::string b = utf8_to_cp932(text);
        if (off < 0 || off >= len)
            continue;
        size_t n = std::min(b.size(), (size_t)(len - off));
        std::memcpy(r.data() + off, b.data(), n);
    }
    if (len >= 2) {
        r[len - 2] = '\r';
        r[len - 1] = '\n';
    }
    return r;
}

std::string build_record(const std::string& id, int len, char datf, const std::string& datmkdt,
                         const std::vector<std::pair<int, std::string>>& fields)
{
    // The header goes in ahead of the caller's fields, so a caller's field at offset 2 or 3 wins.
    std::vector<std::pair<int, std::string>> all;
    all.emplace_back(2, std::string(1, datf));
    all.emplace_back(3, datmkdt);
    all.insert(all.end(), fields.begin(), fields.end());
    return build_record(id, len, all);
}

std::string digits(int n, int seed)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += (char)('0' + (seed + i) % 10);
    return s;
}
