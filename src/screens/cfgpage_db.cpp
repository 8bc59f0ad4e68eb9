// The settings dialog's page "データベース".
#include "screens/cfgdlg.h"
#include "screens/cfglists.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The caption and the overlay must use the same blanks, since the edit is placed over the room
// they take up.
const QString blanks5 = QString::fromUtf8("　　　　　");

QLabel* label(const char* text, QWidget* parent)
{
    return new QLabel(QString::fromUtf8(text), parent);
}

// Builds a box with all its items unchecked; the check marks come later, when FormShow passes the
// stored lists to spec_to_clb.
QListWidget* make_clb(const std::vector<TClbItem>& items, QWidget* parent)
{
    auto* clb = new QListWidget(parent);
    QFont fixed = fixed_jp_font();
    clb->setFont(fixed);
    clb_fill(clb, items);
    // Measured with the very font the list uses, so the widest line, token included, fits without
    // scrolling sideways.
    QFontMetrics fm(fixed);
    int w = 0;
    for (int i = 0; i < clb->count(); ++i)
        w = std::max(w, fm.horizontalAdvance(clb->item(i)->text()));
    clb->setMinimumWidth(w + 48); // check mark and scroll bar
    // Room for about eight lines; the longer lists scroll.
    clb->setMinimumHeight(fm.height() * 8);
    return clb;
}

// A check box whose caption holds five full-width blanks with the minutes edit lying over them.
QCheckBox* box_with_edit(const char* before, const char* after, QLineEdit*& edit, QWidget* parent)
{
    QString pre = QString::fromUtf8(before);
    auto* box = new QCheckBox(pre + blanks5 + QString::fromUtf8(after), parent);
    // A child of the check box, so it moves, hides and is destroyed with it.
    edit = new QLineEdit(box);
    // Four digits are enough for the largest interval checks_pass accepts, 1440; FormShow passes
    // the same limit to cfg_set_limited.
    edit->setMaxLength(4);
    edit->setAlignment(Qt::AlignRight);
    cfg_overlay_edit(box, edit, pre, blanks5);
    return box;
}

} // namespace

void Tf_cfg::build_db_page()
{
    ts_db = new QWidget;
    // The page goes into its scroll area while still empty; the layout set on ts_db next fills it
    // in place.
    pc_cfg->addTab(cfg_page_area(ts_db), QString::fromUtf8("データベース"));
    auto* page = new QVBoxLayout(ts_db);

    gb_auto = new QGroupBox(QString::fromUtf8("自動処理設定"), ts_db);
    auto* auto_l = new QVBoxLayout(gb_auto);
    chk_auto_upd_f = box_with_edit("自動でデータベースを更新する（最新データを", "分単位にチェックする）", e_chk_intval, gb_auto);
    // Minutes only: the input method stays off.
    e_chk_intval->setAttribute(Qt::WA_InputMethodEnabled, false);
    chk_upd_quit_f = new QCheckBox(
        QString::fromUtf8("データベース更新処理が終了すれば、自動でこのアプリケーションを終了する"), gb_auto);
    auto_l->addWidget(chk_auto_upd_f);
    auto_l->addWidget(chk_upd_quit_f);
    page->addWidget(gb_auto);

    gb_upddat = new QGroupBox(QString::fromUtf8("更新データ設定"), ts_db);
    auto* upd_l = new QVBoxLayout(gb_upddat);
    // Two boxes side by side in two rows: labels take grid rows 0 and 2, and each list sits in the
    // row below its label. The grid has no parent until addLayout takes it.
    auto* boxes = new QGridLayout;
    clb_nmdat = make_clb(clb_nmdat_items(), gb_upddat);
    clb_twdat = make_clb(clb_twdat_items(), gb_upddat);
    clb_rtdat = make_clb(clb_rtdat_items(), gb_upddat);
    clb_sudat = make_clb(clb_sudat_items(), gb_upddat);
    boxes->addWidget(label("蓄積系－通常データ", gb_upddat), 0, 0);
    boxes->addWidget(clb_nmdat, 1, 0);
    boxes->addWidget(label("蓄積系－今週データ", gb_upddat), 0, 1);
    boxes->addWidget(clb_twdat, 1, 1);
    boxes->addWidget(label("リアルタイムデータ", gb_upddat), 2, 0);
    boxes->addWidget(clb_rtdat, 3, 0);
    boxes->addWidget(label("セットアップデータ", gb_upddat), 2, 1);
    boxes->addWidget(clb_sudat, 3, 1);
    upd_l->addLayout(boxes);

    auto* del = new QGridLayout;
    del->addWidget(label("古いデータ（１週前）を自動で削除する：", gb_upddat), 0, 0);
    chk_del_tkbt_f = new QCheckBox(QString::fromUtf8("特別登録"), gb_upddat);
    chk_del_vote_f = new QCheckBox(QString::fromUtf8("票数"), gb_upddat);
    chk_del_odds_f = new QCheckBox(QString::fromUtf8("オッズ"), gb_upddat);
    chk_del_news_f = new QCheckBox(QString::fromUtf8("馬体重・速報開催・ﾃﾞｰﾀﾏｲﾆﾝｸﾞ予想"), gb_upddat);
    chk_del_rodds_f = new QCheckBox(QString::fromUtf8("時系列オッズ"), gb_upddat);
    del->addWidget(chk_del_tkbt_f, 0, 1);
    del->addWidget(chk_del_vote_f, 0, 2);
    del->addWidget(chk_del_odds_f, 0, 3);
    del->addWidget(chk_del_news_f, 0, 4);
    // Starts a second row under the other boxes and spans two columns, so its longer caption does
    // not widen the first one.
    del->addWidget(chk_del_rodds_f, 1, 1, 1, 2);
    // The empty column 5 takes the spare width and keeps the check boxes together on the left.
    del->setColumnStretch(5, 1);
    upd_l->addLayout(del);

    chk_bfr_odds_upd_f = box_with_edit("指定時間前オッズを取得する（リアルタイムデータのオッズ１～６で選択したものを対象に、発走",
        "分前に取得）", e_bfr_odds_min, gb_upddat);
    upd_l->addWidget(chk_bfr_odds_upd_f);
    upd_l->addWidget(label("※ここでのデータ種別は、JRA-VAN Data Lab.の表記に従っています。", gb_upddat));
    upd_l->addWidget(label(
        "QMARKでは、レース詳細はレース概要、馬毎レース情報はレース詳細として扱われますので、ご注意ください。", gb_upddat));
    page->addWidget(gb_upddat);
    // Takes the spare height, so the groups stay at the top at their natural size.
    page->addStretch(1);
}
