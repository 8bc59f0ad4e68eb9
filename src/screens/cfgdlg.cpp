/*
 * Loads the settings dialog's controls from the shared settings, checks what was typed and stores
 * it back. The constructor builds the four pages first, because FormShow and the tables of member
 * pointers dereference the widgets those pages create. A showing fills the controls from one
 * snapshot; OK then runs the checks, the store, the file write and the possible start of the
 * update thread, in that order. The tables drive loading and storing alike, so a new switch or
 * list box needs one row here besides its widget and its setting.
 */
#include "screens/cfgdlg.h"

#include "common/appstate.h"
#include "common/helpers.h"
#include "common/msgbox.h"
#include "common/secret.h"
#include "common/settings.h"
#include "common/settings_io.h"
#include "common/uibridge.h"
#include "engine/updthread.h"
#include "screens/cfglists.h"
#include "screens/screenfit.h"
#include "screens/screenutil.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>
#include <charconv>

Tf_cfg* f_cfg = nullptr;

namespace {

// A whole decimal number ([+-]?[0-9]+ after trimming blanks, within int range), else dflt.
int to_int_def(const QString& text, int dflt)
{
    std::string s = text.trimmed().toStdString();
    const char* b = s.data();
    const char* e = b + s.size();
    // from_chars accepts a minus sign but no plus, so one plus is skipped here: "+15" gives 15.
    // "+-5" keeps its plus, fails to parse and gives dflt rather than -5.
    if (b != e && *b == '+' && e - b > 1 && b[1] != '-')
        ++b;
    int v = 0;
    auto [p, ec] = std::from_chars(b, e, v);
    // An empty field, a number beyond int and trailing characters all give dflt: "12a" stops at
    // the "a", so p is not e.
    return (b == e || ec != std::errc() || p != e) ? dflt : v;
}

QString qs(const std::string& s)
{
    return QString::fromStdString(s);
}

// A folder typed without its final separator gets one; an emptied field stays empty rather than
// becoming the root folder.
std::string folder(const QString& text)
{
    std::string d = text.toStdString();
    if (!d.empty() && d.back() != '/')
        d += '/';
    return d;
}

// One weekday's check box and its entry in the stored day list. The comma belongs to the entry, so
// entries can be joined and searched for without handling separators.
struct DayBox {
    QCheckBox* Tf_cfg::*box;
    const char* item;
};

const DayBox day_boxes[] = {
    {&Tf_cfg::chk_bkup_mon, "MON,"},
    {&Tf_cfg::chk_bkup_tue, "TUE,"},
    {&Tf_cfg::chk_bkup_wed, "WED,"},
    {&Tf_cfg::chk_bkup_thu, "THU,"},
    {&Tf_cfg::chk_bkup_fri, "FRI,"},
    {&Tf_cfg::chk_bkup_sat, "SAT,"},
    {&Tf_cfg::chk_bkup_sun, "SUN,"},
};

// The check boxes that mirror a switch of the settings.
struct SwitchBox {
    QCheckBox* Tf_cfg::*box;
    int TSettings::*sw;
};

const SwitchBox switch_boxes[] = {
    {&Tf_cfg::chk_auto_upd_f, &TSettings::auto_upd_f},
    {&Tf_cfg::chk_upd_quit_f, &TSettings::upd_quit_f},
    {&Tf_cfg::chk_del_tkbt_f, &TSettings::del_tkbt_f},
    {&Tf_cfg::chk_del_vote_f, &TSettings::del_vote_f},
    {&Tf_cfg::chk_del_odds_f, &TSettings::del_odds_f},
    {&Tf_cfg::chk_del_rodds_f, &TSettings::del_rodds_f},
    {&Tf_cfg::chk_del_news_f, &TSettings::del_news_f},
    {&Tf_cfg::chk_bfr_odds_upd_f, &TSettings::bfr_odds_upd_f},
    {&Tf_cfg::chk_log_f, &TSettings::log_f},
    {&Tf_cfg::chk_quit_cnfm_f, &TSettings::quit_cnfm_f},
    {&Tf_cfg::chk_bkup_quit_f, &TSettings::bkup_quit_f},
    {&Tf_cfg::chk_bkup_prod_f, &TSettings::bkup_prod_f},
};

// A check list and the settings string holding its checked tokens; spec_to_clb and clb_to_spec
// convert between the two.
struct ListBox {
    QListWidget* Tf_cfg::*box;
    std::string TSettings::*list;
};

const ListBox list_boxes[] = {
    {&Tf_cfg::clb_nmdat, &TSettings::nm_upd_dat},
    {&Tf_cfg::clb_twdat, &TSettings::tw_upd_dat},
    {&Tf_cfg::clb_rtdat, &TSettings::rt_upd_dat},
    {&Tf_cfg::clb_sudat, &TSettings::su_upd_dat},
};

} // namespace

Tf_cfg::Tf_cfg(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QString::fromUtf8("環境設定"));
    auto* main_l = new QVBoxLayout(this);
    main_l->setSizeConstraint(QLayout::SetFixedSize); // a fixed border
    pc_cfg = new QTabWidget(this);
    main_l->addWidget(pc_cfg);
    build_db_page();
    build_gen_page();
    build_fb_page();
    build_bkup_page();
    pc_cfg->setCurrentIndex(0);

    p_bottom = new QWidget(this);
    auto* bottom_l = new QHBoxLayout(p_bottom);
    bottom_l->setContentsMargins(0, 0, 0, 0);
    bottom_l->addStretch(1);
    bbtn_ok = new QPushButton(QStringLiteral("OK"), p_bottom);
    bbtn_ok->setDefault(true);
    bbtn_cancel = new QPushButton(QString::fromUtf8("キャンセル"), p_bottom);
    bottom_l->addWidget(bbtn_ok);
    bottom_l->addWidget(bbtn_cancel);
    main_l->addWidget(p_bottom);

    connect(bbtn_ok, &QPushButton::clicked, this, &Tf_cfg::bbtn_okClick);
    // Cancel stores nothing: the next showing loads the settings again.
    connect(bbtn_cancel, &QPushButton::clicked, this, &QDialog::reject);
    fit_to_screen(this);
}

void Tf_cfg::showEvent(QShowEvent* e)
{
    // A spontaneous event comes from the window system, for example when a minimised window is
    // restored; loading then would overwrite what the user has typed.
    if (!e->spontaneous())
        FormShow();
    QDialog::showEvent(e);
}

QString Tf_cfg::bkup_tm_text() const
{
    // The input mask leaves its colon in text() even when no digit is typed, so an untouched field
    // reads ":" and comes out empty, while "09:30" comes out as "0930".
    QString t = me_bkup_tm->text();
    t.remove(QLatin1Char(':'));
    return t.trimmed();
}

void Tf_cfg::FormShow()
{
    const TSettings s = settings_snapshot();
    // Only 1 counts as on; another stored value shows as off and becomes 0 at the next OK.
    for (const SwitchBox& b : switch_boxes)
        (this->*b.box)->setChecked(s.*b.sw == 1);
    cfg_set_limited(e_chk_intval, 4, QString::number(s.chk_intval));
    cfg_set_limited(e_bfr_odds_min, 4, QString::number(s.bfr_odds_min));
    cfg_set_limited(e_bkup_num, 2, QString::number(s.bkup_num));
    for (const ListBox& b : list_boxes)
        spec_to_clb(this->*b.box, s.*b.list);
    // A start_f outside 1 to 3 checks no button, so the group stays as it was; store_settings in
    // turn leaves start_f alone when no button is checked.
    if (s.start_f == 1)
        rb_manual->setChecked(true);
    else if (s.start_f == 2)
        rb_auto->setChecked(true);
    else if (s.start_f == 3)
        rb_service->setChecked(true);
    e_fb_inst_dir->setText(qs(s.fb_inst_dir));
    e_bkup_dir->setText(qs(s.bkup_dir));
    me_bkup_tm->setText(qs(s.bkup_tm));
    for (const DayBox& d : day_boxes)
        (this->*d.box)->setChecked(s.bkup_day.find(d.item) != std::string::npos);
}

bool Tf_cfg::checks_pass() const
{
    bool ok = true;
    int intval = to_int_def(e_chk_intval->text(), 0);
    if (intval < 1 || intval > 1440) {
        msg_box("最新データをチェックする間隔は、1～1440分の範囲で入力してください。");
        ok = false;
    }
    // Checked also when the interval failed, so one press can give both messages.
    int mins = to_int_def(e_bfr_odds_min->text(), 0);
    if (mins < 1 || mins > 360) {
        msg_box("指定時間前オッズの取得時間は、1～360分の範囲で入力してください。");
        ok = false;
    }
    if (!ok)
        return false;
    // -1 marks text that is not a number, so an empty field is refused, and so is a typed -1; 0
    // passes.
    if (to_int_def(e_bkup_num->text(), -1) == -1) {
        msg_box("バックアップ世代数は数値を入力してください。");
        return false;
    }
    // The form of the time is checked whether or not the periodic backup is on; only a missing
    // time or weekday depends on that box.
    const std::string tm = bkup_tm_text().toStdString();
    if (!chk_hhnn(tm)) {
        msg_box("バックアップ開始時刻の入力に誤りがあります。");
        return false;
    }
    if (chk_bkup_prod_f->isChecked() && tm.empty()) {
        msg_box("定期的にバックアップするなら、バックアップ開始時刻を入力してください。");
        return false;
    }
    bool any_day = false;
    for (const DayBox& d : day_boxes)
        any_day = any_day || (this->*d.box)->isChecked();
    if (chk_bkup_prod_f->isChecked() && !any_day) {
        msg_box("定期的にバックアップするなら、曜日を指定してください。");
        return false;
    }
    return true;
}

void Tf_cfg::store_settings() const
{
    settings_edit([this](TSettings& s) {
        for (const SwitchBox& b : switch_boxes)
            s.*b.sw = (this->*b.box)->isChecked() ? 1 : 0;
        // Relies on checks_pass having succeeded: text that does not parse would be stored as 0
        // here.
        s.chk_intval = to_int_def(e_chk_intval->text(), 0);
        s.bfr_odds_min = to_int_def(e_bfr_odds_min->text(), 0);
        s.bkup_num = to_int_def(e_bkup_num->text(), 0);
        // Each list is replaced as a whole value under the lock.
        for (const ListBox& b : list_boxes)
            s.*b.list = clb_to_spec(this->*b.box);
        if (rb_manual->isChecked())
            s.start_f = 1;
        else if (rb_auto->isChecked())
            s.start_f = 2;
        else if (rb_service->isChecked())
            s.start_f = 3;
        s.fb_inst_dir = folder(e_fb_inst_dir->text());
        s.bkup_dir = folder(e_bkup_dir->text());
        s.bkup_tm = bkup_tm_text().toStdString();
        // Rebuilt from empty in the table's order, so Monday and Wednesday give "MON,WED,"
        // whatever was stored before.
        s.bkup_day.clear();
        for (const DayBox& d : day_boxes)
            if ((this->*d.box)->isChecked())
                s.bkup_day += d.item;
    });
}

void Tf_cfg::start_update()
{
    int rs = run_stat.load();
    if (rs == 1 || rs == 9 || rs == 999)
        return; // the first start starts it afterwards; a quit never gets a new one
    // Looks at the stored settings, not at the check box, so store_settings has to run before
    // this.
    if (settings_snapshot().auto_upd_f != 1 || upd_thrd_f)
        return; // a running thread reads the new settings at its next pass
    if (!links || !links->jvl1 || !links->jvl2 || !links->jvl3)
        return;
    start_update_thread(*links);
}

void Tf_cfg::bbtn_okClick()
{
    if (!checks_pass())
        return; // stays open with the values as typed
    store_settings();
    // Taken after the store, so the log switch and the file both get the values just accepted.
    const TSettings s = settings_snapshot();
    set_log_enabled(s.log_f == 1);
    try {
        write_dialog_settings(settings_file_path(), s, pswd_key_file());
    } catch (const std::exception& e) {
        // The settings hold for this run; the file keeps its earlier values.
        show_error_display(std::string("設定ファイルを書き込めません。\n") + e.what());
        // The dialog closes as after a success, but start_update is skipped.
        accept();
        return;
    }
    start_update();
    accept();
}
