// Any byte string handed to the dispatchers gives a result code: random, truncated and over-long records
// of every kind, on a real database.
#include "common/sqlexec.h"
#include "engine/dispatch.h"
#include "support/dmfixture.h"
#include "support/recbuilder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

struct Kind {
    const char* id;
    int len;
};

// Every record kind with its length.
const Kind kinds[] = {
    { "TK", 21657 },
    { "RA", 1272 },
    { "SE", 555 },
    { "HR", 719 },
    { "H1", 28955 },
    { "H6", 102890 },
    { "O1", 962 },
    { "O2", 2042 },
    { "O3", 2654 },
    { "O4", 4031 },
    { "O5", 12293 },
    { "O6", 83285 },
    { "UM", 1609 },
    { "KS", 4173 },
    { "CH", 3862 },
    { "BR", 545 },
    { "BN", 477 },
    { "HN", 251 },
    { "SK", 208 },
    { "RC", 501 },
    { "HC", 60 },
    { "WH", 847 },
    { "WE", 42 },
    { "AV", 78 },
    { "JC", 161 },
    { "TC", 45 },
    { "CC", 50 },
    { "DM", 303 },
    { "YS", 382 },
    { "CK", 6870 },
    { "HS", 200 },
    { "HY", 123 },
    { "IT", 30 },
};

const char* const specs[] = { "", "0B41", "0B42", "0B31", "RACE" };

bool known_result(int r)
{
    return r == 0 || r == -1 || r == -999 || r == -100;
}

class Fuzz : public DmFixture {
protected:
    void SetUp() override
    {
        DmFixture::SetUp();
        set_retry_pause_ms(0);
    }

    std::mt19937 rng { 20240310 };

    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    // Bytes of every kind: digits and blanks as the provider writes them, and anything else.
    std::string noise(size_t n)
    {
        static const char pool[] = "0123456789      ABZaz'\"\\%_;-\x81\x40\x82\xA0\x88\x9F\xFF\x80\xA0\xE0\xFC\x7F\r\n";
        std::string s(n, ' ');
        for (char& c : s) {
            int k = pick(0, 9);
            c = k < 6 ? pool[pick(0, (int)sizeof pool - 2)] : k < 9 ? (char)pick(0, 255) : '\0';
        }
        return s;
    }

    // A record of the kind: the header of a plausible record, its body noise, cut or padded somewhere.
    std::string shaped(const Kind& k)
    {
        std::string r = build_record(k.id, k.len, '0' + (char)pick(0, 9), "2024030" + std::to_string(pick(0, 9)),
            { { 11, "20240310" }, { 19, "0" + std::to_string(pick(1, 9)) }, { 25, "11" } });
        // damage a few stretches of the body
        for (int i = pick(0, 4); i > 0; --i) {
            size_t at = (size_t)pick(0, k.len - 1);
            std::string n = noise((size_t)pick(1, 80));
            r.replace(at, std::min(n.size(), r.size() - at), n.substr(0, r.size() - at));
        }
        switch (pick(0, 3)) {
        case 0:
            return r.substr(0, (size_t)pick(0, k.len)); // truncated anywhere, also inside the header
        case 1:
            return r + noise((size_t)pick(1, 300)); // longer than the kind
        default:
            return r;
        }
    }

    void check(const std::string& spec, const std::string& rec, bool bodds)
    {
        int r = bodds ? conv_bodds_record(spec, rec) : conv_record(spec, rec);
        ASSERT_TRUE(known_result(r)) << "result " << r << " for '" << rec.substr(0, 2) << "' of " << rec.size()
                                     << " bytes";
    }
};

TEST_F(Fuzz, RandomAndTruncatedRecordsOfEveryKind)
{
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.id);
        // fewer of the long kinds: each costs statements of tens of kilobytes
        int n = k.len > 20000 ? 12 : 40;
        for (int i = 0; i < n; ++i) {
            std::string spec = specs[pick(0, 4)];
            std::string rec = shaped(k);
            check(spec, rec, false);
            if (k.id[0] == 'O')
                check(spec, rec, true);
            // the identifier and then nothing but noise
            std::string raw = std::string(k.id) + noise((size_t)pick(0, k.len + 20));
            check(spec, raw, false);
            if (HasFatalFailure())
                return;
        }
    }
}

TEST_F(Fuzz, ArbitraryShortStrings)
{
    // every length from nothing to a header and a little more, with ids real and made up
    for (int i = 0; i < 1500; ++i) {
        std::string rec = noise((size_t)pick(0, 40));
        if (pick(0, 1) && rec.size() >= 2) {
            const Kind& k = kinds[pick(0, (int)(sizeof kinds / sizeof kinds[0]) - 1)];
            rec[0] = k.id[0];
            rec[1] = k.id[1];
        }
        check(specs[pick(0, 4)], rec, pick(0, 1) == 1);
        if (HasFatalFailure())
            return;
    }
}

} // namespace
