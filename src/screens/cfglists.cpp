/*
 * Defines the items of the four data-spec check lists and converts between a box's check marks and
 * the token string kept in the settings. Each item's text ends in its token, and that text is the
 * only link back to the item: clb_fill writes it, and clb_to_spec and spec_to_clb cut the token
 * out again. The item tables are built at first use and never change, which lets the token column
 * be worked out once for all boxes.
 */
#include "screens/cfglists.h"

#include "common/textconv.h"

#include <QFont>
#include <QFontDatabase>
#include <QListWidget>
#include <algorithm>
#include <cstring>

namespace {

struct BaseName {
    const char* rec;
    const char* name;
};

const BaseName base_names[] = {
    {"TK", "特別登録馬"},
    {"RA", "レース詳細"},
    {"SE", "馬毎レース情報"},
    {"HR", "払戻"},
    {"H1", "票数１"},
    {"H6", "票数６(３連単)"},
    {"O1", "オッズ１(単複枠)"},
    {"O2", "オッズ２(馬連)"},
    {"O3", "オッズ３(ワイド)"},
    {"O4", "オッズ４(馬単)"},
    {"O5", "オッズ５(３連複)"},
    {"O6", "オッズ６(３連単)"},
    {"UM", "競走馬マスタ"},
    {"KS", "騎手マスタ"},
    {"CH", "調教師マスタ"},
    {"DM", "データマイニング予想"},
    {"BR", "生産者マスタ"},
    {"BN", "馬主マスタ"},
    {"RC", "レコード情報"},
    {"HN", "繁殖馬マスタ"},
    {"SK", "産駒マスタ"},
    {"CK", "出走別着度数"},
    {"HC", "坂路調教"},
    {"YS", "開催スケジュール"},
    {"HS", "競走馬市場取引価格"},
    {"HY", "馬名の意味由来情報"},
    {"WH", "馬体重"},
    {"WE", "天候馬場状態"},
    {"AV", "出走取消・競走除外"},
    {"JC", "騎手変更"},
    {"TC", "発走時刻変更"},
    {"CC", "コース変更"},
};

// Scans the table in order; a record identifier without an entry is shown as it is.
std::string base_name(const char* rec)
{
    for (const BaseName& b : base_names)
        if (std::strcmp(b.rec, rec) == 0)
            return b.name;
    return rec;
}

// Seven full-width characters are 14 bytes wide.
std::string pad7(std::string s)
{
    // Adds full-width blanks, two cells each: "レース詳細" is 10 cells wide and gets two, "馬毎レース情報"
    // already has 14 and gets none. A wider name would stay as it is.
    while (cp932_width(s) < 14)
        s += "　";
    return s;
}

const std::vector<const std::vector<TClbItem>*>& all_boxes()
{
    static const std::vector<const std::vector<TClbItem>*> v = {
        &clb_nmdat_items(), &clb_twdat_items(), &clb_rtdat_items(), &clb_sudat_items()};
    return v;
}

// The column where every token starts: one blank past the widest name of all boxes.
int token_column()
{
    // Measures clb_item_name and not clb_item_text, which calls this function and would re-enter
    // the initialisation. The widest names are 14 padded cells plus a 12-cell suffix, 26 in all,
    // so tokens start after 27 cells.
    static const int col = [] {
        int w = 0;
        for (const auto* box : all_boxes())
            for (const TClbItem& it : *box)
                w = std::max(w, cp932_width(clb_item_name(it)));
        return w + 1;
    }();
    return col;
}

std::string token_of(const QListWidgetItem* item)
{
    std::string t = item->text().toStdString();
    size_t p = t.find(':');
    // The token ":RACE:RA:" is 9 characters long. Taking the first colon works because no name
    // contains a half-width one; a new name must keep to that.
    return p == std::string::npos ? std::string() : t.substr(p, 9);
}

} // namespace

const std::vector<TClbItem>& clb_nmdat_items()
{
    // The table's order is also the order of the tokens clb_to_spec writes. A record identifier
    // may recur under another spec, as RA does under RACE and DIFN, since the token holds both.
    static const std::vector<TClbItem> v = {
        {"TOKU", "TK"}, {"RACE", "RA"}, {"RACE", "SE"}, {"RACE", "HR"}, {"RACE", "H1"}, {"RACE", "H6"},
        {"RACE", "O1"}, {"RACE", "O2"}, {"RACE", "O3"}, {"RACE", "O4"}, {"RACE", "O5"}, {"RACE", "O6"},
        {"DIFN", "UM"}, {"DIFN", "KS"}, {"DIFN", "CH"}, {"DIFN", "BR"}, {"DIFN", "BN"}, {"DIFN", "RC"},
        {"DIFN", "RA"}, {"DIFN", "SE"}, {"BLDN", "HN"}, {"BLDN", "SK"}, {"SNPN", "CK"}, {"SLOP", "HC"},
        {"YSCH", "YS"}, {"HOSN", "HS"}, {"HOYU", "HY"},
    };
    return v;
}

const std::vector<TClbItem>& clb_twdat_items()
{
    static const std::vector<TClbItem> v = {
        {"TOKU", "TK"}, {"RACE", "RA"}, {"RACE", "SE"}, {"RACE", "HR"}, {"RACE", "H1"}, {"RACE", "H6"},
        {"RACE", "O1"}, {"RACE", "O2"}, {"RACE", "O3"}, {"RACE", "O4"}, {"RACE", "O5"}, {"RACE", "O6"},
        {"SNPN", "CK"}, {"TCVN", "UM"}, {"TCVN", "CH"}, {"TCVN", "BR"}, {"TCVN", "BN"}, {"TCVN", "RC"},
        {"TCVN", "RA"}, {"TCVN", "SE"}, {"RCVN", "UM"}, {"RCVN", "KS"}, {"RCVN", "CH"}, {"RCVN", "BR"},
        {"RCVN", "BN"}, {"RCVN", "RC"}, {"RCVN", "RA"}, {"RCVN", "SE"},
    };
    return v;
}

const std::vector<TClbItem>& clb_rtdat_items()
{
    static const std::vector<TClbItem> v = {
        {"0B12", "RA"}, {"0B12", "SE"}, {"0B12", "HR"}, {"0B20", "H1"}, {"0B20", "H6"}, {"0B31", "O1"},
        {"0B32", "O2"}, {"0B33", "O3"}, {"0B34", "O4"}, {"0B35", "O5"}, {"0B36", "O6"}, {"0B11", "WH"},
        {"0B14", "WE"}, {"0B14", "AV"}, {"0B14", "JC"}, {"0B14", "TC"}, {"0B14", "CC"}, {"0B13", "DM"},
        {"0B41", "O1"}, {"0B42", "O2"},
    };
    return v;
}

const std::vector<TClbItem>& clb_sudat_items()
{
    static const std::vector<TClbItem> v = {
        {"RACE", "RA"}, {"RACE", "SE"}, {"RACE", "HR"}, {"RACE", "H1"}, {"RACE", "H6"}, {"RACE", "O1"},
        {"RACE", "O2"}, {"RACE", "O3"}, {"RACE", "O4"}, {"RACE", "O5"}, {"RACE", "O6"}, {"DIFN", "UM"},
        {"DIFN", "KS"}, {"DIFN", "CH"}, {"DIFN", "BR"}, {"DIFN", "BN"}, {"DIFN", "RC"}, {"BLDN", "HN"},
        {"BLDN", "SK"}, {"SNPN", "CK"}, {"SLOP", "HC"}, {"YSCH", "YS"}, {"HOSN", "HS"}, {"HOYU", "HY"},
    };
    return v;
}

std::string clb_item_name(const TClbItem& it)
{
    // Copied into strings so that == compares characters and not pointers.
    const std::string spec = it.spec, rec = it.rec;
    std::string base = base_name(it.rec);
    // These two also stand under RACE in the same box, so without the suffix two lines would carry
    // the same name.
    if (spec == "DIFN" && (rec == "RA" || rec == "SE"))
        return pad7(base) + "[地方・海外]";
    if (spec == "TCVN")
        return pad7(base) + "[特別登録補]";
    if (spec == "RCVN")
        return pad7(base) + "[レース補填]";
    // Tells these apart from 0B31 and 0B32 in the same box, which have the same record identifiers
    // O1 and O2.
    if (spec == "0B41" || spec == "0B42")
        return "時系列" + base;
    return base;
}

std::string clb_item_text(const TClbItem& it)
{
    std::string name = clb_item_name(it);
    // "払戻" is 4 cells wide and gets 23 blanks. The minimum of 1 keeps a blank before the token
    // even for an item wider than the column.
    int pad = token_column() - cp932_width(name);
    return name + std::string(std::max(pad, 1), ' ') + ":" + it.spec + ":" + it.rec + ":";
}

QFont fixed_jp_font()
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Families are tried in this order, with the system's own fixed font last.
    f.setFamilies({QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans Mono CJK JP"), f.family()});
    f.setStyleHint(QFont::TypeWriter);
    return f;
}

void clb_fill(QListWidget* clb, const std::vector<TClbItem>& items)
{
    clb->clear();
    for (const TClbItem& it : items) {
        // Passing clb appends the item and makes the list its owner.
        auto* item = new QListWidgetItem(QString::fromStdString(clb_item_text(it)), clb);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // Needed even for the unchecked state: Qt draws a check box only for an item that has a
        // check state.
        item->setCheckState(Qt::Unchecked);
    }
}

std::string clb_to_spec(const QListWidget* clb)
{
    std::string out;
    for (int i = 0; i < clb->count(); ++i) {
        const QListWidgetItem* item = clb->item(i);
        if (item->checkState() == Qt::Checked)
            out += token_of(item) + ",";
    }
    return out;
}

void spec_to_clb(QListWidget* clb, const std::string& list)
{
    for (int i = 0; i < clb->count(); ++i) {
        QListWidgetItem* item = clb->item(i);
        std::string tok = token_of(item);
        // An empty token would be found in any list, so it is ruled out first. The colons at both
        // ends keep a token from matching part of another; entries of the list that fit no item
        // have no effect.
        bool on = !tok.empty() && list.find(tok) != std::string::npos;
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
}
