#include "converters/convcore.h"
#include "converters/converters.h"
#include "converters/convkeys.h"
#include "converters/registry.h"

namespace {

// A jockey's or trainer's 1220-byte results of a year: set year, 4 prize totals, then finishing-count
// blocks of three widths (30, 24 and 18 bytes), so no single stride covers it.
std::vector<std::pair<int, int>> person_year()
{
    std::vector<std::pair<int, int>> v = {{0, 4}};
    add_runs(v, 4, 10, 4);
    add_runs(v, 44, 30, 2);    // turf, dirt
    add_runs(v, 104, 24, 1);   // jump races
    add_runs(v, 128, 24, 38);  // turf and dirt by distance class, turf and dirt by racecourse
    add_runs(v, 1040, 18, 10); // jump races by racecourse
    return v;
}

const ConvSpec ck = make_spec("CK", 6870, "RACEPLCTTL",
                              race_key_with({{"BLDNO", 27, 10}}),
                              {F(11, 8), F(19, 2), F(25, 2), F(27, 10), F(21, 2), F(23, 2), F(37, 36),
                               G(73, 9, 6, 9),                      // 8-13 prize-money totals
                               F(127, 18), F(145, 18),              // all races, central races
                               G(163, 18, 7, 18),                   // 16-22 by track
                               G(289, 18, 12, 18),                  // 23-34 by going
                               G(505, 18, 9, 18), G(667, 18, 9, 18), // 35-52 by distance class
                               G(829, 18, 10, 18), G(1009, 18, 10, 18), G(1189, 18, 10, 18), // 53-82 by racecourse
                               F(1369, 12), F(1381, 3),
                               F(1384, 5), F(1389, 34), GS(1423, 2, 1220, person_year()), // 85-198 jockey
                               F(3863, 5), F(3868, 34), GS(3902, 2, 1220, person_year()), // 199-312 trainer
                               F(6342, 6), F(6348, 64), F(6412, 64), small_year_blk(6476), // 313-323 owner
                               F(6596, 8), F(6604, 72), F(6676, 72), small_year_blk(6748), // 324-334 breeder
                               TAIL()});

// One row per horse, market and first day of the sale: the key fields lead the row.
const ConvSpec hs = make_spec("HS", 200, "HORSEPRICE", {{"BLDNO", 11, 10}, {"SPNSRCD", 45, 6}, {"SOPDT", 171, 8}},
                              {F(11, 10), F(45, 6), F(171, 8), F(179, 8), F(21, 10), F(31, 10), F(41, 4), F(51, 40),
                               F(91, 80), F(187, 1), F(188, 10), TAIL()});

const ConvSpec hy = make_spec("HY", 123, "HORSEORIGIN", {{"BLDNO", 11, 10}}, {F(11, 10), F(21, 36), F(57, 64), TAIL()});

const RegisterSpec reg_ck(ck), reg_hs(hs), reg_hy(hy);

} // namespace

int conv_ck_record(std::string_view rec) { return run_conv(ck, rec); }
int conv_hs_record(std::string_view rec) { return run_conv(hs, rec); }
int conv_hy_record(std::string_view rec) { return run_conv(hy, rec); }
