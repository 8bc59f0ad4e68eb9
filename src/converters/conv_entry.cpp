#include "converters/convcore.h"
#include "converters/converters.h"
#include "converters/convkeys.h"
#include "converters/registry.h"

namespace {

// SE: one row per horse and race. The horse number (offset 28) is column 4 but not part of the key,
// so a horse whose number changes keeps one row.
ConvSpec make_se()
{
    ConvSpec s;
    s.id = "SE";
    s.len = 555;
    s.table = "RACEDTL";
    s.keys = race_key_with({{"BLDNO", 30, 10}});
    s.values = {
        F(11, 8), F(19, 2), F(25, 2), F(28, 2), F(30, 10), F(21, 2), F(23, 2), F(27, 1),
        F(40, 36), F(76, 2), F(78, 1), F(79, 1), F(80, 2), F(82, 2), F(84, 1), F(85, 5), F(90, 8),
        F(98, 6), F(104, 64), F(168, 60), F(228, 60), F(288, 3), F(291, 3), F(294, 1), F(295, 1),
        F(296, 5), F(301, 5), F(306, 8), F(314, 8), F(322, 1), F(323, 1), F(324, 3), F(327, 1),
        F(328, 3), F(331, 1), F(332, 2), F(334, 2), F(336, 1), F(337, 1), F(338, 4),
        F(342, 3), F(345, 3), F(348, 3),
        G(351, 2, 4, 2),                        // 44-47 positions at the four corners
        F(359, 4), F(363, 2), F(365, 8), F(373, 8), F(381, 3), F(384, 3), F(387, 3), F(390, 3),
        GS(393, 3, 46, {{0, 10}, {10, 36}}),    // 56-61 rival horses: number, name
        F(531, 4), F(535, 1), F(536, 1), F(537, 5), F(542, 4), F(546, 4), F(550, 2), F(552, 1),
        TAIL(),
    };
    return s;
}

// HR: one row per race; the bet types in the order win, place, bracket quinella, quinella,
// quinella place, reserved, exacta, trio, trifecta.
ConvSpec make_hr()
{
    const std::vector<std::pair<int, int>> pay2 = {{0, 2}, {2, 9}, {11, 2}};
    const std::vector<std::pair<int, int>> pay4 = {{0, 4}, {4, 9}, {13, 3}};
    ConvSpec s;
    s.id = "HR";
    s.len = 719;
    s.table = "RFD";
    s.keys = race_key;
    s.values = {
        F(11, 8), F(19, 2), F(25, 2), F(21, 2), F(23, 2), F(27, 2), F(29, 2),
        G(31, 1, 9, 1),                         // 8-16 bet types not established
        G(40, 1, 9, 1),                         // 17-25 special payouts
        G(49, 1, 9, 1),                         // 26-34 refunds
        F(58, 28), F(86, 8), F(94, 8),          // refunded horses, brackets, same-bracket pairs
        GS(102, 3, 13, pay2),                   // 38-46 win
        GS(141, 5, 13, pay2),                   // 47-61 place
        GS(206, 3, 13, pay2),                   // 62-70 bracket quinella
        GS(245, 3, 16, pay4),                   // 71-79 quinella
        GS(293, 7, 16, pay4),                   // 80-100 quinella place
        GS(405, 3, 16, pay4),                   // 101-109 reserved
        GS(453, 6, 16, pay4),                   // 110-127 exacta
        GS(549, 3, 18, {{0, 6}, {6, 9}, {15, 3}}), // 128-136 trio
        GS(603, 6, 19, {{0, 6}, {6, 9}, {15, 4}}), // 137-154 trifecta
        TAIL(),
    };
    return s;
}

const ConvSpec se = make_se();
const RegisterSpec reg_se(se);
const ConvSpec hr = make_hr();
const RegisterSpec reg_hr(hr);

} // namespace

int conv_se_record(std::string_view rec)
{
    return run_conv(se, rec);
}

int conv_hr_record(std::string_view rec)
{
    return run_conv(hr, rec);
}
