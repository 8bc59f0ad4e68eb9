/*
 * Checks the four check lists of the settings dialog against a table of expected tokens, and the
 * two functions that turn a stored list into check marks and back. An item's text is a name,
 * aligning blanks and then a token such as ":RACE:RA:", so the first colon divides the two. The
 * tests read the items of a dialog that is built but never shown. The row order in the table
 * matters beyond display, because lists are written to the file in that order.
 */
#include "common/textconv.h"
#include "screens/cfgdlg.h"
#include "screens/cfglists.h"

#include <QListWidget>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct Expected {
    const char* box;
    // A pointer to member lets the table exist without a dialog; d.*e.clb picks the box of the
    // dialog under test.
    QListWidget* Tf_cfg::*clb;
    std::vector<std::string> tokens;
};

// Built at the first call and kept for later ones. A token's place in its vector is its row number
// in the box.
const std::vector<Expected>& expected()
{
    static const std::vector<Expected> v = {
        {"nm", &Tf_cfg::clb_nmdat,
            {":TOKU:TK:", ":RACE:RA:", ":RACE:SE:", ":RACE:HR:", ":RACE:H1:", ":RACE:H6:", ":RACE:O1:", ":RACE:O2:",
                ":RACE:O3:", ":RACE:O4:", ":RACE:O5:", ":RACE:O6:", ":DIFN:UM:", ":DIFN:KS:", ":DIFN:CH:", ":DIFN:BR:",
                ":DIFN:BN:", ":DIFN:RC:", ":DIFN:RA:", ":DIFN:SE:", ":BLDN:HN:", ":BLDN:SK:", ":SNPN:CK:", ":SLOP:HC:",
                ":YSCH:YS:", ":HOSN:HS:", ":HOYU:HY:"}},
        {"tw", &Tf_cfg::clb_twdat,
            {":TOKU:TK:", ":RACE:RA:", ":RACE:SE:", ":RACE:HR:", ":RACE:H1:", ":RACE:H6:", ":RACE:O1:", ":RACE:O2:",
                ":RACE:O3:", ":RACE:O4:", ":RACE:O5:", ":RACE:O6:", ":SNPN:CK:", ":TCVN:UM:", ":TCVN:CH:", ":TCVN:BR:",
                ":TCVN:BN:", ":TCVN:RC:", ":TCVN:RA:", ":TCVN:SE:", ":RCVN:UM:", ":RCVN:KS:", ":RCVN:CH:", ":RCVN:BR:",
                ":RCVN:BN:", ":RCVN:RC:", ":RCVN:RA:", ":RCVN:SE:"}},
        {"rt", &Tf_cfg::clb_rtdat,
            {":0B12:RA:", ":0B12:SE:", ":0B12:HR:", ":0B20:H1:", ":0B20:H6:", ":0B31:O1:", ":0B32:O2:", ":0B33:O3:",
                ":0B34:O4:", ":0B35:O5:", ":0B36:O6:", ":0B11:WH:", ":0B14:WE:", ":0B14:AV:", ":0B14:JC:", ":0B14:TC:",
                ":0B14:CC:", ":0B13:DM:", ":0B41:O1:", ":0B42:O2:"}},
        {"su", &Tf_cfg::clb_sudat,
            {":RACE:RA:", ":RACE:SE:", ":RACE:HR:", ":RACE:H1:", ":RACE:H6:", ":RACE:O1:", ":RACE:O2:", ":RACE:O3:",
                ":RACE:O4:", ":RACE:O5:", ":RACE:O6:", ":DIFN:UM:", ":DIFN:KS:", ":DIFN:CH:", ":DIFN:BR:", ":DIFN:BN:",
                ":DIFN:RC:", ":BLDN:HN:", ":BLDN:SK:", ":SNPN:CK:", ":SLOP:HC:", ":YSCH:YS:", ":HOSN:HS:", ":HOYU:HY:"}},
    };
    return v;
}

// The name part of an item: the text before its first colon without the aligning blanks.
std::string name_of(const QListWidget* clb, int row)
{
    std::string t = clb->item(row)->text().toStdString();
    // Without a colon, find gives npos and substr returns the whole text.
    std::string n = t.substr(0, t.find(':'));
    while (!n.empty() && n.back() == ' ')
        n.pop_back();
    return n;
}

} // namespace

TEST(CfgLists, BoxesHoldTheTokensInDisplayOrderInOneColumn)
{
    Tf_cfg d;
    // Set by the first item of the first box and then kept for all four, so the tokens must line
    // up across the boxes and not just within one.
    int column = -1;
    for (const Expected& e : expected()) {
        SCOPED_TRACE(e.box);
        QListWidget* clb = d.*e.clb;
        ASSERT_EQ(clb->count(), (int)e.tokens.size());
        for (int i = 0; i < clb->count(); ++i) {
            std::string t = clb->item(i)->text().toStdString();
            size_t p = t.find(':');
            ASSERT_NE(p, std::string::npos) << i;
            EXPECT_EQ(t.substr(p), e.tokens[i]) << i; // the token ends the text
            EXPECT_TRUE(clb->item(i)->flags() & Qt::ItemIsUserCheckable);
            EXPECT_EQ(clb->item(i)->checkState(), Qt::Unchecked);
            // Measured in display columns: a Japanese character takes three bytes in UTF-8 here,
            // so byte lengths would differ between names that line up on screen.
            int w = cp932_width(t.substr(0, p));
            if (column < 0)
                column = w;
            EXPECT_EQ(w, column) << "token of item " << i << " out of line: " << t;
            EXPECT_EQ(t[p - 1], ' ') << "no blank before the token: " << t;
        }
    }
}

TEST(CfgLists, ItemNames)
{
    Tf_cfg d;
    // Every base name appears in the normal and real-time boxes; the set-up and this-week boxes add
    // the padded names of the supplementary specs.
    const std::vector<std::string> nm = {"特別登録馬", "レース詳細", "馬毎レース情報", "払戻", "票数１",
        "票数６(３連単)", "オッズ１(単複枠)", "オッズ２(馬連)", "オッズ３(ワイド)", "オッズ４(馬単)",
        "オッズ５(３連複)", "オッズ６(３連単)", "競走馬マスタ", "騎手マスタ", "調教師マスタ", "生産者マスタ",
        "馬主マスタ", "レコード情報", "レース詳細　　[地方・海外]", "馬毎レース情報[地方・海外]", "繁殖馬マスタ",
        "産駒マスタ", "出走別着度数", "坂路調教", "開催スケジュール", "競走馬市場取引価格", "馬名の意味由来情報"};
    const std::vector<std::string> rt = {"レース詳細", "馬毎レース情報", "払戻", "票数１", "票数６(３連単)",
        "オッズ１(単複枠)", "オッズ２(馬連)", "オッズ３(ワイド)", "オッズ４(馬単)", "オッズ５(３連複)",
        "オッズ６(３連単)", "馬体重", "天候馬場状態", "出走取消・競走除外", "騎手変更", "発走時刻変更", "コース変更",
        "データマイニング予想", "時系列オッズ１(単複枠)", "時系列オッズ２(馬連)"};
    const std::vector<std::string> tw_tail = {"競走馬マスタ　[特別登録補]", "調教師マスタ　[特別登録補]",
        "生産者マスタ　[特別登録補]", "馬主マスタ　　[特別登録補]", "レコード情報　[特別登録補]",
        "レース詳細　　[特別登録補]", "馬毎レース情報[特別登録補]", "競走馬マスタ　[レース補填]",
        "騎手マスタ　　[レース補填]", "調教師マスタ　[レース補填]", "生産者マスタ　[レース補填]",
        "馬主マスタ　　[レース補填]", "レコード情報　[レース補填]", "レース詳細　　[レース補填]",
        "馬毎レース情報[レース補填]"};
    for (int i = 0; i < (int)nm.size(); ++i)
        EXPECT_EQ(name_of(d.clb_nmdat, i), nm[i]) << i;
    for (int i = 0; i < (int)rt.size(); ++i)
        EXPECT_EQ(name_of(d.clb_rtdat, i), rt[i]) << i;
    // Row 13 is the first ":TCVN:" token; the 15 names fill rows 13 to 27, up to the last row of
    // the box.
    for (int i = 0; i < (int)tw_tail.size(); ++i)
        EXPECT_EQ(name_of(d.clb_twdat, 13 + i), tw_tail[i]) << i;
    EXPECT_EQ(name_of(d.clb_twdat, 12), "出走別着度数");
    // A sample from the set-up box, whose numbering differs: ":DIFN:RC:" is row 16 here and row 17
    // in the normal box.
    EXPECT_EQ(name_of(d.clb_sudat, 16), "レコード情報");
}

// Sends a stored list through the normal box and back. What returns may differ from what went in:
// it is in row order, with one comma after each token, and without items the box does not have.
TEST(CfgLists, SpecToClbAndBack)
{
    Tf_cfg d;
    // For "odd separators" the list names row 26 before row 11 with stray characters around them;
    // both get checked, and ":RACE:O6:,:HOYU:HY:," is written.
    struct Case {
        const char* what;
        std::string list;
        std::vector<int> rows;
        std::string written;
    } cases[] = {
        {"empty", "", {}, ""},
        {"another order", ":DIFN:UM:,:TOKU:TK:,", {0, 12}, ":TOKU:TK:,:DIFN:UM:,"},
        // A token counts wherever it stands, whatever separates it.
        {"odd separators", "x:HOYU:HY:;;:RACE:O6:", {11, 26}, ":RACE:O6:,:HOYU:HY:,"},
        {"unknown items ignored", ":ZZZZ:ZZ:,:RACE:RA:,", {1}, ":RACE:RA:,"},
        {"a spec of another box", ":0B12:RA:,", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < d.clb_nmdat->count(); ++i)
            d.clb_nmdat->item(i)->setCheckState(Qt::Checked); // spec_to_clb must also uncheck
        // The empty list is the plainest proof of the clearing: 27 checked rows go in and none may
        // remain.
        spec_to_clb(d.clb_nmdat, c.list);
        std::vector<int> rows;
        for (int i = 0; i < d.clb_nmdat->count(); ++i)
            if (d.clb_nmdat->item(i)->checkState() == Qt::Checked)
                rows.push_back(i);
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(clb_to_spec(d.clb_nmdat), c.written);
    }
}
