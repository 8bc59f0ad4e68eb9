// The settings dialog's pages "全般", "Firebird" and "バックアップ".
#include "screens/cfgdlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

QString u(const char* s)
{
    return QString::fromUtf8(s);
}

} // namespace

// Creates the controls without values; FormShow sets them at each showing, so nothing here decides
// a default.
void Tf_cfg::build_gen_page()
{
    ts_gen = new QWidget;
    pc_cfg->addTab(cfg_page_area(ts_gen), u("全般"));
    auto* page = new QVBoxLayout(ts_gen);

    gb_start_f = new QGroupBox(u("起動設定"), ts_gen);
    auto* start_l = new QVBoxLayout(gb_start_f);
    rb_manual = new QRadioButton(u("手動で起動する（プログラムメニュー）"), gb_start_f);
    // On Linux the launcher starts at log-in through the XDG autostart entry; a service is not offered.
    rb_auto = new QRadioButton(u("自動で起動する（ログイン時）"), gb_start_f);
    rb_service = new QRadioButton(u("サービスとして起動する（systemd）　※将来対応予定"), gb_start_f);
    // Disabled only for the user: FormShow can still check it for a stored start_f of 3, and that
    // 3 is stored again unless another button is chosen.
    rb_service->setEnabled(false);
    // Makes the three buttons exclusive. The ids equal the start_f values, but FormShow and
    // store_settings test the buttons themselves, so changing an id alone changes nothing that is
    // stored.
    auto* group = new QButtonGroup(gb_start_f);
    group->addButton(rb_manual, 1);
    group->addButton(rb_auto, 2);
    group->addButton(rb_service, 3);
    start_l->addWidget(rb_manual);
    start_l->addWidget(rb_auto);
    start_l->addWidget(rb_service);
    page->addWidget(gb_start_f);

    gb_log = new QGroupBox(u("ログファイル設定"), ts_gen);
    auto* log_l = new QVBoxLayout(gb_log);
    chk_log_f = new QCheckBox(u("データベース更新処理結果をログファイルに記録する"), gb_log);
    log_l->addWidget(chk_log_f);
    page->addWidget(gb_log);

    gb_quit = new QGroupBox(u("終了設定"), ts_gen);
    auto* quit_l = new QVBoxLayout(gb_quit);
    chk_quit_cnfm_f = new QCheckBox(u("アプリケーション終了時に確認メッセージを表示する"), gb_quit);
    quit_l->addWidget(chk_quit_cnfm_f);
    page->addWidget(gb_quit);
    page->addStretch(1);
}

void Tf_cfg::build_fb_page()
{
    ts_fb = new QWidget;
    pc_cfg->addTab(cfg_page_area(ts_fb), u("Firebird"));
    auto* page = new QVBoxLayout(ts_fb);
    gb_fb_instdir = new QGroupBox(u("インストール先フォルダ"), ts_fb);
    auto* l = new QVBoxLayout(gb_fb_instdir);
    // Free text that checks_pass does not look at; store_settings adds a missing final separator,
    // so "/opt/fb" is stored as "/opt/fb/".
    e_fb_inst_dir = new QLineEdit(gb_fb_instdir);
    l->addWidget(e_fb_inst_dir);
    page->addWidget(gb_fb_instdir);
    page->addStretch(1);
}

void Tf_cfg::build_bkup_page()
{
    ts_bkup = new QWidget;
    pc_cfg->addTab(cfg_page_area(ts_bkup), u("バックアップ"));
    auto* page = new QVBoxLayout(ts_bkup);

    gb_bkupdir = new QGroupBox(u("バックアップ先フォルダ"), ts_bkup);
    auto* dir_l = new QVBoxLayout(gb_bkupdir);
    e_bkup_dir = new QLineEdit(gb_bkupdir);
    dir_l->addWidget(e_bkup_dir);
    page->addWidget(gb_bkupdir);

    gb_bkup_auto = new QGroupBox(u("自動バックアップ"), ts_bkup);
    auto* auto_l = new QVBoxLayout(gb_bkup_auto);
    auto* num_l = new QHBoxLayout;
    num_l->addWidget(new QLabel(u("バックアップ世代数："), gb_bkup_auto));
    e_bkup_num = new QLineEdit(gb_bkup_auto);
    // The same limit FormShow gives to cfg_set_limited, so at most 99 can be typed.
    e_bkup_num->setMaxLength(2);
    // One digit wider than the two that can be typed, plus 12 pixels for frame and margins.
    e_bkup_num->setFixedWidth(e_bkup_num->fontMetrics().horizontalAdvance(QStringLiteral("000")) + 12);
    num_l->addWidget(e_bkup_num);
    num_l->addStretch(1);
    auto_l->addLayout(num_l);
    // One sentence split by hand over two labels, because a QLabel does not wrap by default; a
    // change to the text has to keep the break in a sensible place.
    auto_l->addWidget(new QLabel(u("…QMDBn.FBKとしてバックアップされます。nは世代管理用の数字ですが、いつの時点のバック"), gb_bkup_auto));
    auto_l->addWidget(new QLabel(u("アップかは、バックアップファイルのファイル作成日付をご確認ください。"), gb_bkup_auto));
    chk_bkup_quit_f = new QCheckBox(u("アプリケーション終了時にバックアップする"), gb_bkup_auto);
    auto_l->addWidget(chk_bkup_quit_f);

    auto* prod_l = new QHBoxLayout;
    chk_bkup_prod_f = new QCheckBox(u("定期的にバックアップする"), gb_bkup_auto);
    prod_l->addWidget(chk_bkup_prod_f);
    prod_l->addWidget(new QLabel(u("（開始時刻："), gb_bkup_auto));
    me_bkup_tm = new QLineEdit(gb_bkup_auto);
    // The colon is fixed and the other places take digits only, with "_" shown where nothing is
    // typed. The mask sets no range, so "99:99" can be entered; judging the time is left to
    // checks_pass, which reads it through bkup_tm_text.
    me_bkup_tm->setInputMask(QStringLiteral("99:99;_"));
    me_bkup_tm->setFixedWidth(me_bkup_tm->fontMetrics().horizontalAdvance(QStringLiteral("00:000")) + 12);
    prod_l->addWidget(me_bkup_tm);
    prod_l->addWidget(new QLabel(u("指定曜日："), gb_bkup_auto));
    // Addresses of the member pointers, so the loop can assign the members themselves. The order
    // must match names below, or a box would carry another day's caption while day_boxes still
    // stores it under its own.
    QCheckBox** days[] = {&chk_bkup_mon, &chk_bkup_tue, &chk_bkup_wed, &chk_bkup_thu, &chk_bkup_fri, &chk_bkup_sat,
        &chk_bkup_sun};
    const char* names[] = {"月", "火", "水", "木", "金", "土", "日"};
    for (int i = 0; i < 7; ++i) {
        *days[i] = new QCheckBox(u(names[i]), gb_bkup_auto);
        prod_l->addWidget(*days[i]);
    }
    // Closes the bracket opened before the start time; the line reads as one phrase only while the
    // widgets are added in this order.
    prod_l->addWidget(new QLabel(u("）"), gb_bkup_auto));
    prod_l->addStretch(1);
    auto_l->addLayout(prod_l);
    page->addWidget(gb_bkup_auto);
    page->addStretch(1);
}
