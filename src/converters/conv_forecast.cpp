#include "converters/convcore.h"
#include "converters/converters.h"
#include "converters/convkeys.h"
#include "converters/registry.h"

namespace {

// Each forecast keeps its time and both margins as one text (the 13 bytes after the horse number,
// which is not stored).
const ConvSpec dm = make_spec("DM", 303, "DMTIP", race_key,
                              {F(11, 8), F(19, 2), F(25, 2), F(27, 4), F(21, 2), F(23, 2),
                               G(33, 13, 18, 15), // 7-24
                               TAIL()});

// One row per racecourse and day: offset 25 holds the day of the week, not a race number.
const ConvSpec ys = make_spec("YS", 382, "SCHEDULE", {{"OPDT", 11, 8}, {"RCOURSECD", 19, 2}},
                              {F(11, 8), F(19, 2), F(21, 2), F(23, 2), F(25, 1),
                               // 6-41 graded races of the day
                               GS(26, 3, 118,
                                  {{0, 4}, {4, 60}, {64, 20}, {84, 12}, {96, 6}, {102, 3}, {105, 1}, {106, 2},
                                   {108, 3}, {111, 1}, {112, 4}, {116, 2}}),
                               TAIL()});

const RegisterSpec reg_dm(dm), reg_ys(ys);

} // namespace

int conv_dm_record(std::string_view rec) { return run_conv(dm, rec); }
int conv_ys_record(std::string_view rec) { return run_conv(ys, rec); }
