/*
 * Describes five fixed-layout record types as tables of byte offsets and widths, and converts a
 * record by handing its table to run_conv. Key entries pair a column name with a position, while
 * the value lists name no columns, so the order of the values has to follow the order of the
 * table's columns. The specs are built once at program start, registered, and then only read by
 * the functions at the end.
 */
#include "converters/convcore.h"
#include "converters/converters.h"
#include "converters/convkeys.h"
#include "converters/registry.h"

namespace {

// The fields lie end to end, as in 403 + 20 = 423 where the yearly block starts, so a changed
// width moves every later offset, the block's argument included.
const ConvSpec br = make_spec("BR", 545, "BRDR", {{"BRDRCD", 11, 8}},
                              {F(11, 8), F(19, 72), F(91, 72), F(163, 72), F(235, 168), F(403, 20),
                               small_year_blk(423), // 7-14
                               TAIL()});

// small_year_blk supplies eight values by itself: six single fields come first, so it fills 7-14,
// and a field added before it would push those on by one.
const ConvSpec bn = make_spec("BN", 477, "OWNR", {{"OWNRCD", 11, 6}},
                              {F(11, 6), F(17, 64), F(81, 64), F(145, 50), F(195, 100), F(295, 60),
                               small_year_blk(355), // 7-14
                               TAIL()});

const ConvSpec hn = make_spec("HN", 251, "BRD", {{"BRDNO", 11, 10}},
                              {F(11, 10), F(21, 8), F(29, 10), F(39, 1), F(40, 36), F(76, 40), F(116, 80), F(196, 4),
                               F(200, 1), F(201, 1), F(202, 2), F(204, 1), F(205, 4), F(209, 20), F(229, 10),
                               F(239, 10), TAIL()});

// Only the sire and dam of the 14 pedigree entries are kept.
const ConvSpec sk = make_spec("SK", 208, "FOAL", {{"BLDNO", 11, 10}},
                              {F(11, 10), F(21, 8), F(29, 1), F(30, 1), F(31, 2), F(33, 1), F(34, 4), F(38, 8),
                               F(46, 20), F(66, 10), F(76, 10), TAIL()});

// The record-kind flag comes first, so every race field lies one byte later than in a race header.
const ConvSpec rc = make_spec("RC", 501, "RECORD",
                              {{"OPDT", 12, 8}, {"RCOURSECD", 20, 2}, {"RNO", 26, 2}, {"RCDKINDF", 11, 1}},
                              {F(12, 8), F(20, 2), F(26, 2), F(11, 1), F(22, 2), F(24, 2), F(28, 4), F(32, 60),
                               F(92, 1), F(93, 2), F(95, 4), F(99, 2), F(101, 1), F(102, 4), F(106, 1), F(107, 1),
                               F(108, 1),
                               // 18-44 record holders: horse, name, symbol, sex, trainer, name, weight, jockey, name
                               GS(109, 3, 130,
                                  {{0, 10}, {10, 36}, {46, 2}, {48, 1}, {49, 5}, {54, 34}, {88, 3}, {91, 5}, {96, 34}}),
                               TAIL()});

// Objects in one source file are constructed in the order written, so this line has to stay below
// the five specs; placed above them, it would register specs not yet built.
const RegisterSpec reg_br(br), reg_bn(bn), reg_hn(hn), reg_sk(sk), reg_rc(rc);

} // namespace

// The view does not own its bytes, so the caller keeps the record alive until the call returns;
// run_conv's result is passed on unchanged.
int conv_br_record(std::string_view rec) { return run_conv(br, rec); }
int conv_bn_record(std::string_view rec) { return run_conv(bn, rec); }
int conv_hn_record(std::string_view rec) { return run_conv(hn, rec); }
int conv_sk_record(std::string_view rec) { return run_conv(sk, rec); }
int conv_rc_record(std::string_view rec) { return run_conv(rc, rec); }
