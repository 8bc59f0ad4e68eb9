#include "common/textconv.h"
#include "converters/convcore.h"
#include "converters/converters.h"
#include "converters/convkeys.h"
#include "converters/registry.h"

#include <cstring>

namespace {

// A race named in 16 characters: date, racecourse, race number, meeting, day (entry offsets 0, 8, 14,
// 10, 12), so the first 12 are the race key. The pieces are joined raw and quoted once; a piece beyond
// the end of a short record adds nothing and the next one follows directly.
Val race_refs(int off, int count, int stride)
{
    return C([=](const Rec& r, fb::Params& out) {
        static const std::pair<int, int> pieces[] = {{0, 8}, {8, 2}, {14, 2}, {10, 2}, {12, 2}};
        for (int e = 0; e < count; ++e) {
            std::string bytes;
            for (auto [o, l] : pieces) {
                std::string_view p = r.raw(off + e * stride + o, l);
                bytes.append(p.data(), strnlen(p.data(), p.size()));
            }
            out.push_back(text_val(rtrim_sp(cp932_to_utf8(bytes))));
        }
    });
}

// The 33 values of a 1052-byte yearly results block: set year, 4 prize totals, 28 count blocks.
std::vector<std::pair<int, int>> year_blk()
{
    std::vector<std::pair<int, int>> v = {{0, 4}};
    add_runs(v, 4, 10, 4);
    add_runs(v, 44, 36, 2);
    add_runs(v, 116, 36, 20);
    add_runs(v, 836, 36, 6);
    return v;
}

ConvSpec make_um()
{
    ConvSpec s;
    s.id = "UM";
    s.len = 1609;
    s.table = "HORSE";
    s.keys = {{"BLDNO", 11, 10}};
    s.values = {
        F(11, 10), F(21, 1), F(22, 8), F(30, 8), F(38, 8), F(46, 36), F(82, 36), F(118, 60),
        F(178, 1), F(179, 19), F(198, 2), F(200, 1), F(201, 1), F(202, 2),
        GS(204, 6, 46, {{0, 10}, {10, 36}}),    // 15-26 pedigree entries 1-6: number, name
        F(848, 1), F(849, 5), F(854, 8), F(862, 20), F(882, 8), F(890, 72), F(962, 20),
        F(982, 6), F(988, 64),
        G(1052, 9, 6, 9),                       // 36-41 prize-money totals
        F(1106, 18), F(1124, 18),
        G(1142, 18, 7, 18),                     // 44-50 finishing counts
        G(1268, 18, 12, 18),                    // 51-62
        G(1484, 18, 6, 18),                     // 63-68
        F(1592, 12), F(1604, 3),
        TAIL(),
    };
    return s;
}

ConvSpec make_ks()
{
    ConvSpec s;
    s.id = "KS";
    s.len = 4173;
    s.table = "JKY";
    s.keys = {{"JKYCD", 11, 5}};
    s.values = {
        F(11, 5), F(16, 1), F(17, 8), F(25, 8), F(33, 8), F(41, 34), F(75, 34), F(109, 30),
        F(139, 8), F(147, 80), F(227, 1), F(228, 1), F(229, 1), F(230, 1), F(231, 20),
        F(251, 5), F(256, 8),
        race_refs(264, 2, 67),                  // 18-19 first rides: flat, jump
        race_refs(398, 2, 64),                  // 20-21 first wins: flat, jump
        race_refs(526, 3, 163),                 // 22-24 latest graded-race wins
        GS(1015, 3, 1052, year_blk()),          // 25-123 this year, last year, career
        TAIL(),
    };
    return s;
}

ConvSpec make_ch()
{
    ConvSpec s;
    s.id = "CH";
    s.len = 3862;
    s.table = "TRNR";
    s.keys = {{"TRNRCD", 11, 5}};
    s.values = {
        F(11, 5), F(16, 1), F(17, 8), F(25, 8), F(33, 8), F(41, 34), F(75, 30), F(105, 8),
        F(113, 80), F(193, 1), F(194, 1), F(195, 20),
        race_refs(215, 3, 163),                 // 13-15 latest graded-race wins
        GS(704, 3, 1052, year_blk()),           // 16-114 this year, last year, career
        TAIL(),
    };
    return s;
}

const ConvSpec um = make_um();
const RegisterSpec reg_um(um);
const ConvSpec ks = make_ks();
const RegisterSpec reg_ks(ks);
const ConvSpec ch = make_ch();
const RegisterSpec reg_ch(ch);

} // namespace

int conv_um_record(std::string_view rec)
{
    return run_conv(um, rec);
}

int conv_ks_record(std::string_view rec)
{
    return run_conv(ks, rec);
}

int conv_ch_record(std::string_view rec)
{
    return run_conv(ch, rec);
}
