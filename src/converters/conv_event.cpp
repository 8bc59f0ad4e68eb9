#include "converters/convcore.h"
#include "converters/converters.h"
#include "converters/convkeys.h"
#include "converters/registry.h"

namespace {

// Scratchings and jockey changes name the horse as well.
const std::vector<KeyField> horse_key = race_key_with({{"UMANO", 35, 2}});

// Slope training: keyed by centre, date, time and horse; there is no race header.
const ConvSpec hc = make_spec("HC", 60, "TRNG",
                              {{"TRNGCNTF", 11, 1}, {"TRNGDT", 12, 8}, {"TRNGTM", 20, 4}, {"BLDNO", 24, 10}},
                              {F(11, 1), F(12, 8), F(20, 4), F(24, 10), F(34, 4), F(38, 3), F(41, 4), F(45, 3),
                               F(48, 4), F(52, 3), F(55, 3), TAIL()});

// Horse weights: each entry's name, weight, sign and change as one text; the horse number is not kept.
const ConvSpec wh = make_spec("WH", 847, "WGHT", race_key,
                              {F(11, 8), F(19, 2), F(25, 2), F(27, 8), F(21, 2), F(23, 2), G(37, 43, 18, 45), TAIL()});

// Weather and going stand for a racecourse on a day: no race number, the announcement time sits
// where other records have it.
const ConvSpec we = make_spec("WE", 42, "WEATHER",
                              {{"OPDT", 11, 8}, {"RCOURSECD", 19, 2}, {"RLSDTTM", 25, 8}, {"CHNGKINDF", 33, 1}},
                              {F(11, 8), F(19, 2), F(25, 8), F(33, 1), F(21, 2), F(23, 2), F(34, 1), F(35, 1), F(36, 1),
                               F(37, 1), F(38, 1), F(39, 1), TAIL()});

const ConvSpec av = make_spec("AV", 78, "WITHDRAW", horse_key,
                              {F(11, 8), F(19, 2), F(25, 2), F(35, 2), F(27, 8), F(21, 2), F(23, 2), F(37, 36),
                               F(73, 3), TAIL()});

const ConvSpec jc = make_spec("JC", 161, "JKYCHNG", horse_key,
                              {F(11, 8), F(19, 2), F(25, 2), F(35, 2), F(27, 8), F(21, 2), F(23, 2), F(37, 36),
                               F(73, 3), F(76, 5), F(81, 34), F(115, 1),     // after the change
                               F(116, 3), F(119, 5), F(124, 34), F(158, 1),  // before the change
                               TAIL()});

const ConvSpec tc = make_spec("TC", 45, "POSTTMCHNG", race_key,
                              {F(11, 8), F(19, 2), F(25, 2), F(27, 8), F(21, 2), F(23, 2), F(35, 4), F(39, 4), TAIL()});

const ConvSpec cc = make_spec("CC", 50, "COURSECHNG", race_key,
                              {F(11, 8), F(19, 2), F(25, 2), F(27, 8), F(21, 2), F(23, 2), F(35, 4), F(39, 2), F(41, 4),
                               F(45, 2), F(47, 1), TAIL()});

const RegisterSpec reg_hc(hc), reg_wh(wh), reg_we(we), reg_av(av), reg_jc(jc), reg_tc(tc), reg_cc(cc);

} // namespace

int conv_hc_record(std::string_view rec) { return run_conv(hc, rec); }
int conv_wh_record(std::string_view rec) { return run_conv(wh, rec); }
int conv_we_record(std::string_view rec) { return run_conv(we, rec); }
int conv_av_record(std::string_view rec) { return run_conv(av, rec); }
int conv_jc_record(std::string_view rec) { return run_conv(jc, rec); }
int conv_tc_record(std::string_view rec) { return run_conv(tc, rec); }
int conv_cc_record(std::string_view rec) { return run_conv(cc, rec); }
