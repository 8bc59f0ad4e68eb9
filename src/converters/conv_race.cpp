#include "converters/convcore.h"
#include "converters/converters.h"
#include "converters/convkeys.h"
#include "converters/registry.h"

#include "common/sqlexec.h"

namespace {

// Early entry rows of a race go once its race record of kind 2 to 7 is seen for a stored race.
void clean_racedtl(ConvCtx& c)
{
    std::string k = c.rec.datf();
    if (!c.found || k.size() != 1 || k[0] < '2' || k[0] > '7')
        return;
    // its failure is undone alone and does not count: the record goes on, and the box waits until
    // the record is committed
    exec_batch(c.b, "DELETE FROM RACEDTL WHERE OPDT=? AND RCOURSECD=? AND RNO=? AND DATF='1'",
        conv_key_params(c.spec, c.rec), BatchWrite::Alone);
}

ConvSpec make_ra()
{
    ConvSpec s;
    s.id = "RA";
    s.len = 1272;
    s.table = "RACEMST";
    s.keys = race_key;
    s.values = {
        F(11, 8), F(19, 2), F(25, 2), F(21, 2), F(23, 2), F(27, 1), F(28, 4),
        F(32, 60), F(92, 60), F(152, 60), F(212, 120), F(332, 120), F(452, 120),
        F(572, 20), F(592, 12), F(604, 6), F(610, 1), F(611, 3), F(614, 1), F(615, 1),
        F(616, 2), F(618, 3), F(621, 1),
        G(622, 3, 5, 3),           // 24-28 race condition codes
        F(637, 60), F(697, 4), F(701, 4), F(705, 2), F(707, 2), F(709, 2), F(711, 2),
        G(713, 8, 7, 8),           // 36-42 prize money
        G(769, 8, 5, 8),           // 43-47 prize money before a change
        G(809, 8, 5, 8),           // 48-52 added money
        G(849, 8, 3, 8),           // 53-55 added money before a change
        F(873, 4), F(877, 4), F(881, 2), F(883, 2), F(885, 2), F(887, 1), F(888, 1), F(889, 1),
        F(890, 75), F(965, 4), F(969, 3), F(972, 3), F(975, 3), F(978, 3),
        G(981, 72, 4, 72),         // 70-73 corner passing orders, each entry whole
        F(1269, 1),
        TAIL(),
    };
    s.after_decide = clean_racedtl;
    return s;
}

const ConvSpec ra = make_ra();
const RegisterSpec reg_ra(ra);

} // namespace

int conv_ra_record(std::string_view rec)
{
    return run_conv(ra, rec);
}
