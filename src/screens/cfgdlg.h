#pragma once
#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;
struct JVLinks;

// The settings dialog: four pages over the user-editable settings. Each showing loads every control
// from the settings; OK checks, stores, writes the settings file and may start the update thread.
class Tf_cfg : public QDialog {
    Q_OBJECT
public:
    explicit Tf_cfg(QWidget* owner = nullptr);

    // The JV-Link controls the update thread would drive; the program points it at its own, whose
    // members stay null while the controls are missing.
    const JVLinks* links = nullptr;

    void FormShow();
    void bbtn_okClick();

    QTabWidget* pc_cfg = nullptr;
    QWidget* p_bottom = nullptr;
    QPushButton* bbtn_ok = nullptr;
    QPushButton* bbtn_cancel = nullptr;

    // Page "データベース"
    QWidget* ts_db = nullptr;
    QGroupBox* gb_auto = nullptr;
    QCheckBox* chk_auto_upd_f = nullptr;
    QLineEdit* e_chk_intval = nullptr;
    QCheckBox* chk_upd_quit_f = nullptr;
    QGroupBox* gb_upddat = nullptr;
    QListWidget* clb_nmdat = nullptr;
    QListWidget* clb_twdat = nullptr;
    QListWidget* clb_rtdat = nullptr;
    QListWidget* clb_sudat = nullptr;
    QCheckBox* chk_del_tkbt_f = nullptr;
    QCheckBox* chk_del_vote_f = nullptr;
    QCheckBox* chk_del_odds_f = nullptr;
    QCheckBox* chk_del_news_f = nullptr;
    QCheckBox* chk_del_rodds_f = nullptr;
    QCheckBox* chk_bfr_odds_upd_f = nullptr;
    QLineEdit* e_bfr_odds_min = nullptr;

    // Page "全般"
    QWidget* ts_gen = nullptr;
    QGroupBox* gb_start_f = nullptr;
    QRadioButton* rb_manual = nullptr;
    QRadioButton* rb_auto = nullptr;
    QRadioButton* rb_service = nullptr;
    QGroupBox* gb_log = nullptr;
    QCheckBox* chk_log_f = nullptr;
    QGroupBox* gb_quit = nullptr;
    QCheckBox* chk_quit_cnfm_f = nullptr;

    // Page "Firebird"
    QWidget* ts_fb = nullptr;
    QGroupBox* gb_fb_instdir = nullptr;
    QLineEdit* e_fb_inst_dir = nullptr;

    // Page "バックアップ"
    QWidget* ts_bkup = nullptr;
    QGroupBox* gb_bkupdir = nullptr;
    QLineEdit* e_bkup_dir = nullptr;
    QGroupBox* gb_bkup_auto = nullptr;
    QLineEdit* e_bkup_num = nullptr;
    QCheckBox* chk_bkup_quit_f = nullptr;
    QCheckBox* chk_bkup_prod_f = nullptr;
    QLineEdit* me_bkup_tm = nullptr;
    QCheckBox* chk_bkup_mon = nullptr;
    QCheckBox* chk_bkup_tue = nullptr;
    QCheckBox* chk_bkup_wed = nullptr;
    QCheckBox* chk_bkup_thu = nullptr;
    QCheckBox* chk_bkup_fri = nullptr;
    QCheckBox* chk_bkup_sat = nullptr;
    QCheckBox* chk_bkup_sun = nullptr;

    // The backup time as the settings hold it: the four digits HHNN, or empty when nothing is typed.
    QString bkup_tm_text() const;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void build_db_page();   // cfgpage_db.cpp
    void build_gen_page();  // cfgpage_other.cpp
    void build_fb_page();   // cfgpage_other.cpp
    void build_bkup_page(); // cfgpage_other.cpp
    bool checks_pass() const;
    void store_settings() const;
    void start_update();
};

extern Tf_cfg* f_cfg;

// A page of the dialog inside an area that scrolls when the page is taller than a small screen allows.
QWidget* cfg_page_area(QWidget* page);
// An edit that lies over the full-width blanks of a check box's caption (the caption before the
// blanks is prefix); placed again whenever the box's geometry changes.
void cfg_overlay_edit(QCheckBox* box, QLineEdit* edit, const QString& prefix, const QString& blanks);
// Shows text in an edit that takes at most max_chars typed characters; a longer stored value (a hand
// edit of the file) is shown whole rather than cut, so the checks see what is stored.
void cfg_set_limited(QLineEdit* edit, int max_chars, const QString& text);
