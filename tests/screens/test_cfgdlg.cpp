/*
 * Drives the settings dialog through its real controls and compares three results: the settings
 * file, the shared settings in memory and the recorded boxes. Each test loads settings, calls open
 * to show the dialog, changes controls, and ends with press_ok or a click on Cancel. The dialog
 * object is used again for later showings within a test, so values left over from an earlier
 * showing would come to light. Expected lists are written in the row order of their boxes, which
 * the row numbers used here also follow.
 */
#include "cfg_fixture.h"
#include "screens/cfgdlg.h"
#include "screens/screenutil.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

const std::string msg_intval = "最新データをチェックする間隔は、1～1440分の範囲で入力してください。";
const std::string msg_bfr = "指定時間前オッズの取得時間は、1～360分の範囲で入力してください。";
const std::string msg_num = "バックアップ世代数は数値を入力してください。";
const std::string msg_tm = "バックアップ開始時刻の入力に誤りがあります。";
const std::string msg_tm_missing = "定期的にバックアップするなら、バックアップ開始時刻を入力してください。";
const std::string msg_day = "定期的にバックアップするなら、曜日を指定してください。";

// Each token carries its own comma, the last one too. In the normal box these are rows 0 to 3, 12
// to 21, 23 and 24.
const std::string nm_default = ":TOKU:TK:,:RACE:RA:,:RACE:SE:,:RACE:HR:,:DIFN:UM:,:DIFN:KS:,:DIFN:CH:,:DIFN:BR:,"
                               ":DIFN:BN:,:DIFN:RC:,:DIFN:RA:,:DIFN:SE:,:BLDN:HN:,:BLDN:SK:,:SLOP:HC:,:YSCH:YS:,";
// Rows 0 to 2 and 11 to 17 of the real-time box.
const std::string rt_default = ":0B12:RA:,:0B12:SE:,:0B12:HR:,:0B11:WH:,:0B14:WE:,:0B14:AV:,:0B14:JC:,:0B14:TC:,"
                               ":0B14:CC:,:0B13:DM:,";
// Rows 0 to 2, 11 to 18, 20 and 21 of the set-up box.
const std::string su_default = ":RACE:RA:,:RACE:SE:,:RACE:HR:,:DIFN:UM:,:DIFN:KS:,:DIFN:CH:,:DIFN:BR:,:DIFN:BN:,"
                               ":DIFN:RC:,:BLDN:HN:,:BLDN:SK:,:SLOP:HC:,:YSCH:YS:,";

class CfgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        env.set_up(tmp.path().toStdString());
        // Changed after set_up, which has by then saved the old value for tear_down.
        run_stat = 5;
        set_error_display([this](const std::string& t) { errors.push_back(t); });
        dlg = std::make_unique<Tf_cfg>();
    }
    void TearDown() override
    {
        // The dialog goes first, while the error display and the settings it works with are still
        // in place.
        dlg.reset();
        set_error_display(nullptr);
        env.tear_down();
    }

    // A showing as the command makes it, without the modal loop.
    void open()
    {
        // A refused OK leaves the dialog visible, and show() on a visible window does nothing.
        // Hiding it first makes this a new showing, which loads the controls again; the reset
        // result keeps an earlier Accepted from counting.
        dlg->hide();
        dlg->setResult(0);
        dlg->show();
    }
    bool press_ok()
    {
        // click() runs the connected slots before it returns, so the outcome can be read at once.
        // Both conditions are needed: a refused OK stays visible with the result that open set.
        dlg->bbtn_ok->click();
        return !dlg->isVisible() && dlg->result() == QDialog::Accepted;
    }
    // Index 0 is Monday and 6 is Sunday; other values are not checked for and would read outside
    // the array.
    QCheckBox* day(int i) const
    {
        QCheckBox* d[] = {dlg->chk_bkup_mon, dlg->chk_bkup_tue, dlg->chk_bkup_wed, dlg->chk_bkup_thu,
            dlg->chk_bkup_fri, dlg->chk_bkup_sat, dlg->chk_bkup_sun};
        return d[i];
    }
    // The marker keeps a key that is not in the file apart from one stored with an empty value,
    // which several tests expect.
    std::string val(const char* sec, const char* k) const { return env.key(sec, k).value_or("<absent>"); }

    QTemporaryDir tmp;
    CfgEnv env;
    std::unique_ptr<Tf_cfg> dlg;
    std::vector<std::string> errors;
};

} // namespace

// Load, show and OK without a change must write the defaults out. 25 keys are compared by value;
// the password has checks of its own, because its stored form differs from the plain text.
TEST_F(CfgTest, DefaultsAreWrittenAsTheTwentySixKeys)
{
    env.load(); // no file: every default
    open();
    ASSERT_TRUE(press_ok());
    EXPECT_TRUE(env.boxes().empty());
    const std::vector<std::tuple<const char*, const char*, std::string>> want = {
        {"DB", "AUTO_UPD_F", "1"}, {"DB", "CHK_INTVAL", "1"}, {"DB", "UPD_QUIT_F", "0"},
        {"DB", "NM_UPD_DAT", nm_default}, {"DB", "TW_UPD_DAT", ""}, {"DB", "RT_UPD_DAT", rt_default},
        {"DB", "SU_UPD_DAT", su_default}, {"DB", "DEL_TKBT_F", "1"}, {"DB", "DEL_VOTE_F", "1"},
        {"DB", "DEL_ODDS_F", "1"}, {"DB", "DEL_RODDS_F", "0"}, {"DB", "DEL_NEWS_F", "1"},
        {"DB", "BFR_ODDS_UPD_F", "0"}, {"DB", "BFR_ODDS_MIN", "5"}, {"GEN", "START_F", "1"}, {"GEN", "LOG_F", "1"},
        {"FB", "INST_DIR", "/usr/"}, {"FB", "USER", "SYSDBA"}, {"BKUP", "DIR", env.root + "Backup/"},
        {"BKUP", "NUM", "3"}, {"BKUP", "QUIT_F", "0"}, {"BKUP", "PROD_F", "0"}, {"BKUP", "TM", ""},
        {"BKUP", "DAY", ""}, {"QUIT", "CNFM_F", "1"}};
    for (const auto& [sec, key, v] : want)
        EXPECT_EQ(val(sec, key), v) << sec << " " << key;
    // The 26th key: the installation's default password, protected.
    std::string pw = val("FB", "PSWD");
    EXPECT_TRUE(is_protected(pw)) << pw;
    EXPECT_EQ(pw.find("site-default-pw"), std::string::npos);
    // Reading it back with the key file shows that the stored text still yields the password, not
    // merely that the plain text is gone.
    EXPECT_EQ(unprotect_pswd(pw, pswd_key_file()).value_or("<none>"), "site-default-pw");
    // A new file holds these keys and nothing else.
    int pairs = 0;
    // Section headings and blank lines hold no equals sign, so this counts the keys. It catches an
    // extra key, which the loop over known names above would pass over.
    for (const QByteArray& line : env.ini_bytes().split('\n'))
        pairs += line.contains('=') ? 1 : 0;
    EXPECT_EQ(pairs, 26);
}

// OK replaces the dialog's own keys inside an existing file. The lines in kept are a comment, a
// section the dialog has no part in, and keys of shared sections that it does not own.
TEST_F(CfgTest, OkKeepsEveryOtherLineAndProtectsThePassword)
{
    const std::vector<std::string> kept = {"; hand-written note", "QMDB=/data/QMDB.FDB", "SETUP_F=1",
        "SETUP_FROM_DTTM=20200101000000", "START_CNT=4", "OPTION=-G -V", "[X]", "FOO=bar", "[SQL]", "HISTORY_CNT=7"};
    env.write_ini("; hand-written note\r\n[DB]\r\nQMDB=/data/QMDB.FDB\r\nSETUP_F=1\r\n"
                  "SETUP_FROM_DTTM=20200101000000\r\nNM_UPD_DAT=:DIFN:UM:,:TOKU:TK:,\r\n"
                  "[GEN]\r\nSTART_CNT=4\r\n[FB]\r\nPSWD=plainpw\r\n[BKUP]\r\nOPTION=-G -V\r\n"
                  "[X]\r\nFOO=bar\r\n[SQL]\r\nHISTORY_CNT=7\r\n");
    env.load();
    open();
    // The file names :DIFN:UM: (row 12) before :TOKU:TK: (row 0); rows are reported ascending.
    EXPECT_EQ(checked_rows(dlg->clb_nmdat), (std::vector<int>{0, 12}));
    ASSERT_TRUE(press_ok());

    QByteArray after = env.ini_bytes();
    // With the line end included, a line has to match up to its end, and the file's CRLF endings
    // have to survive as well.
    for (const std::string& line : kept)
        EXPECT_TRUE(after.contains(QByteArray::fromStdString(line + "\r\n"))) << line;
    EXPECT_EQ(val("DB", "NM_UPD_DAT"), ":TOKU:TK:,:DIFN:UM:,"); // box order, not the stored order
    EXPECT_FALSE(after.contains("plainpw"));
    std::string pw = val("FB", "PSWD");
    EXPECT_TRUE(is_protected(pw));
    EXPECT_EQ(unprotect_pswd(pw, pswd_key_file()).value_or("<none>"), "plainpw");
    // The protection applies to the file; the settings in memory keep the plain password for use.
    EXPECT_EQ(settings_snapshot().fb_pswd, "plainpw");
    EXPECT_EQ(settings_snapshot().setup_f, 1); // the shutdown's keys are not the dialog's
}

// Each case types one set of values and names the boxes OK must raise, in order. The two range
// checks run together and can give two messages; the generations, the time and the periodic rules
// follow one by one, each reached when those before it pass.
TEST_F(CfgTest, ChecksOfOkInTheirOrder)
{
    struct Case {
        const char* what;
        const char* intval;
        const char* mins;
        const char* num;
        const char* tm; // typed into the masked edit
        bool prod;
        // Indexes for day(): 1 is Tuesday, 6 is Sunday.
        std::vector<int> days;
        std::vector<std::string> boxes; // empty: every check passes
    };
    // In "later checks wait for the ranges" the generations "x", the time 2400 and the missing day
    // are wrong too, yet the interval message alone appears. In "time checked before the periodic
    // ones" 2400 gives the time message and the missing day is not mentioned.
    const std::vector<Case> cases = {
        {"both ranges wrong: two messages", "0", "999", "3", "", false, {}, {msg_intval, msg_bfr}},
        {"upper limits pass", "1440", "360", "3", "", false, {}, {}},
        {"lower limits pass", "1", "1", "3", "", false, {}, {}},
        {"interval 1441", "1441", "5", "3", "", false, {}, {msg_intval}},
        {"minutes 361", "1", "361", "3", "", false, {}, {msg_bfr}},
        {"minutes 0, switch off", "1", "0", "3", "", false, {}, {msg_bfr}},
        {"empty interval", "", "5", "3", "", false, {}, {msg_intval}},
        {"interval not a number", "abc", "5", "3", "", false, {}, {msg_intval}},
        {"interval with trailing text", "12x", "5", "3", "", false, {}, {msg_intval}},
        {"later checks wait for the ranges", "0", "5", "x", "2400", true, {}, {msg_intval}},
        {"generations not a number", "1", "5", "x", "", false, {}, {msg_num}},
        {"generations -1", "1", "5", "-1", "", false, {}, {msg_num}},
        {"generations empty", "1", "5", "", "", false, {}, {msg_num}},
        {"generations 0 pass", "1", "5", "0", "", false, {}, {}},
        {"generations -5 pass", "1", "5", "-5", "", false, {}, {}},
        {"time 24:00", "1", "5", "3", "2400", false, {}, {msg_tm}},
        {"time 12:60", "1", "5", "3", "1260", false, {}, {msg_tm}},
        {"time half typed", "1", "5", "3", "12", false, {}, {msg_tm}},
        {"time checked before the periodic ones", "1", "5", "3", "2400", true, {}, {msg_tm}},
        {"periodic without time", "1", "5", "3", "", true, {1}, {msg_tm_missing}},
        {"periodic without day", "1", "5", "3", "0300", true, {}, {msg_day}},
        {"periodic with time and day", "1", "5", "3", "2359", true, {6}, {}},
        {"empty time without periodic", "1", "5", "3", "", false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case from the same file, since a passing case has rewritten it. No case
        // types an interval of 7, so finding 7 afterwards means that nothing was stored.
        env.write_ini("[DB]\r\nCHK_INTVAL=7\r\n");
        env.load();
        const QByteArray before = env.ini_bytes();
        env.clear_boxes();
        open();
        dlg->e_chk_intval->setText(c.intval);
        dlg->e_bfr_odds_min->setText(c.mins);
        dlg->e_bkup_num->setText(c.num);
        dlg->me_bkup_tm->setText(c.tm);
        dlg->chk_bkup_prod_f->setChecked(c.prod);
        // Leaves the days of the case as the checked ones, whatever the showing loaded.
        for (int i = 0; i < 7; ++i)
            day(i)->setChecked(false);
        for (int d : c.days)
            day(d)->setChecked(true);

        bool closed = press_ok();
        // Comparing whole vectors fixes the number of boxes, their texts and their order at once.
        EXPECT_EQ(env.boxes(), c.boxes);
        TSettings s = settings_snapshot();
        if (c.boxes.empty()) {
            EXPECT_TRUE(closed);
            // std::stoi throws on "" and "abc", so the conversions stay in this branch, where the
            // texts of the cases are numbers.
            EXPECT_EQ(s.chk_intval, std::stoi(c.intval));
            EXPECT_EQ(val("DB", "CHK_INTVAL"), c.intval);
            EXPECT_EQ(s.bfr_odds_min, std::stoi(c.mins));
            EXPECT_EQ(val("BKUP", "NUM"), c.num);
            EXPECT_EQ(s.bkup_num, std::stoi(c.num));
            EXPECT_EQ(s.bkup_tm, c.tm);
            EXPECT_EQ(val("BKUP", "PROD_F"), c.prod ? "1" : "0");
        } else {
            // Open with every value as typed; nothing stored or written.
            EXPECT_FALSE(closed);
            EXPECT_TRUE(dlg->isVisible());
            EXPECT_EQ(dlg->e_chk_intval->text().toStdString(), c.intval);
            EXPECT_EQ(dlg->e_bfr_odds_min->text().toStdString(), c.mins);
            EXPECT_EQ(dlg->e_bkup_num->text().toStdString(), c.num);
            // 7 comes from the file; the 5, 3 and 0 below are the defaults for keys that the file
            // does not have.
            EXPECT_EQ(s.chk_intval, 7);
            EXPECT_EQ(s.bfr_odds_min, 5);
            EXPECT_EQ(s.bkup_num, 3);
            EXPECT_EQ(s.bkup_prod_f, 0);
            // A comparison of bytes also notices a rewrite that keeps the values but changes the
            // layout.
            EXPECT_EQ(env.ini_bytes(), before);
        }
    }
    // errors is not cleared between cases, so this covers the whole table.
    EXPECT_TRUE(errors.empty());
}

// Stored text follows what the controls show and not the order of the clicks: lists in row order,
// days in week order, folders with a closing separator.
TEST_F(CfgTest, ListsDaysFoldersAndStartModeAreStoredAsShown)
{
    env.load();
    open();
    // Rows 2, 12 and 19 are :RACE:SE:, :DIFN:UM: and :DIFN:SE:, and that is the order expected in
    // the file.
    check_rows(dlg->clb_nmdat, {19, 2, 12}); // checked in another order than the box's
    check_rows(dlg->clb_twdat, {27, 13});
    // Unchecks the defaults, to see that an empty choice is stored as such and does not fall back
    // to the default list.
    check_rows(dlg->clb_rtdat, {});
    dlg->chk_bkup_prod_f->setChecked(true);
    dlg->me_bkup_tm->setText("0300");
    day(5)->setChecked(true); // Saturday first, then Tuesday
    day(1)->setChecked(true);
    // Typed without the closing separator; OK stores "/opt/firebird/".
    dlg->e_fb_inst_dir->setText("/opt/firebird");
    dlg->e_bkup_dir->setText(QString::fromStdString(env.root + "bk"));
    dlg->rb_auto->setChecked(true);
    dlg->chk_log_f->setChecked(false);
    dlg->chk_del_rodds_f->setChecked(true);
    ASSERT_TRUE(press_ok());

    EXPECT_EQ(val("DB", "NM_UPD_DAT"), ":RACE:SE:,:DIFN:UM:,:DIFN:SE:,");
    EXPECT_EQ(val("DB", "TW_UPD_DAT"), ":TCVN:UM:,:RCVN:SE:,");
    EXPECT_EQ(val("DB", "RT_UPD_DAT"), ""); // present and empty
    // This box was not touched, so it writes back the list it was loaded with.
    EXPECT_EQ(val("DB", "SU_UPD_DAT"), su_default);
    EXPECT_EQ(val("BKUP", "DAY"), "TUE,SAT,");
    EXPECT_EQ(val("BKUP", "TM"), "0300");
    EXPECT_EQ(val("BKUP", "PROD_F"), "1");
    EXPECT_EQ(val("FB", "INST_DIR"), "/opt/firebird/");
    EXPECT_EQ(val("BKUP", "DIR"), env.root + "bk/");
    EXPECT_EQ(val("GEN", "START_F"), "2");
    EXPECT_EQ(val("GEN", "LOG_F"), "0");
    EXPECT_EQ(val("DB", "DEL_RODDS_F"), "1");

    TSettings s = settings_snapshot();
    EXPECT_EQ(s.nm_upd_dat, ":RACE:SE:,:DIFN:UM:,:DIFN:SE:,");
    // The memory copy is checked apart from the file, because OK has to update both.
    EXPECT_EQ(s.rt_upd_dat, "");
    EXPECT_EQ(s.bkup_day, "TUE,SAT,");
    EXPECT_EQ(s.fb_inst_dir, "/opt/firebird/");
    EXPECT_EQ(s.bkup_dir, env.root + "bk/");
    EXPECT_EQ(s.start_f, 2);
    EXPECT_EQ(s.log_f, 0);

    // A folder that already ends in the separator keeps one; an emptied field stays empty.
    open();
    // Covers the two limits of the separator rule: "/opt/fb/" must not become "/opt/fb//", and an
    // empty folder must not turn into "/", which would name the root.
    dlg->e_fb_inst_dir->setText("/opt/fb/");
    dlg->e_bkup_dir->setText("");
    ASSERT_TRUE(press_ok());
    EXPECT_EQ(val("FB", "INST_DIR"), "/opt/fb/");
    EXPECT_EQ(val("BKUP", "DIR"), "");
    EXPECT_EQ(settings_snapshot().bkup_dir, "");
}

// The flags in the file differ from their defaults, except DEL_VOTE_F, so a control that was never
// loaded shows up. The five DEL_ flags alternate 0, 1, 0, 1, 0, which exposes neighbours that are
// mixed up.
TEST_F(CfgTest, ShowingLoadsEveryControlFromTheSettings)
{
    env.write_ini("[DB]\r\nAUTO_UPD_F=0\r\nCHK_INTVAL=abc\r\nUPD_QUIT_F=1\r\nTW_UPD_DAT=:RCVN:SE:,\r\n"
                  "RT_UPD_DAT=:0B42:O2:,:0B41:O1:,\r\nDEL_TKBT_F=0\r\nDEL_VOTE_F=1\r\nDEL_ODDS_F=0\r\n"
                  "DEL_RODDS_F=1\r\nDEL_NEWS_F=0\r\nBFR_ODDS_UPD_F=1\r\nBFR_ODDS_MIN=30\r\n"
                  "[GEN]\r\nSTART_F=3\r\nLOG_F=0\r\n[FB]\r\nINST_DIR=/opt/fb\r\n[BKUP]\r\nDIR=/srv/bk/\r\nNUM=7\r\n"
                  "QUIT_F=1\r\nPROD_F=1\r\nTM=0930\r\nDAY=MON,SUN,\r\n[QUIT]\r\nCNFM_F=0\r\n");
    env.load();
    open();
    struct Box {
        QCheckBox* box;
        bool on;
    } boxes[] = {{dlg->chk_auto_upd_f, false}, {dlg->chk_upd_quit_f, true}, {dlg->chk_del_tkbt_f, false},
        {dlg->chk_del_vote_f, true}, {dlg->chk_del_odds_f, false}, {dlg->chk_del_rodds_f, true},
        {dlg->chk_del_news_f, false}, {dlg->chk_bfr_odds_upd_f, true}, {dlg->chk_log_f, false},
        {dlg->chk_quit_cnfm_f, false}, {dlg->chk_bkup_quit_f, true}, {dlg->chk_bkup_prod_f, true}};
    for (const Box& b : boxes)
        EXPECT_EQ(b.box->isChecked(), b.on) << b.box->text().toStdString();
    EXPECT_EQ(dlg->e_chk_intval->text(), "0"); // bad text reads 0, not the default
    EXPECT_EQ(dlg->e_bfr_odds_min->text(), "30");
    EXPECT_EQ(dlg->e_bkup_num->text(), "7");
    // The file has no NM_UPD_DAT, so these are the rows of the default list.
    EXPECT_EQ(checked_rows(dlg->clb_nmdat), (std::vector<int>{0, 1, 2, 3, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 23, 24}));
    EXPECT_EQ(checked_rows(dlg->clb_twdat), (std::vector<int>{27}));
    // The file lists :0B42:O2: (row 19) before :0B41:O1: (row 18).
    EXPECT_EQ(checked_rows(dlg->clb_rtdat), (std::vector<int>{18, 19}));
    EXPECT_TRUE(dlg->rb_service->isChecked());
    // The file holds "/opt/fb"; the separator is already added by the time the dialog shows it.
    EXPECT_EQ(dlg->e_fb_inst_dir->text(), "/opt/fb/");
    EXPECT_EQ(dlg->e_bkup_dir->text(), "/srv/bk/");
    EXPECT_EQ(dlg->bkup_tm_text(), "0930");
    // DAY=MON,SUN, covers both ends of the week, indexes 0 and 6.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(day(i)->isChecked(), i == 0 || i == 6) << i;

    // A start mode the dialog does not know leaves the radio buttons as they were.
    settings_edit([](TSettings& s) { s.start_f = 5; });
    // The showing above left rb_service checked. Choosing another button first proves that the
    // next showing leaves the choice alone.
    dlg->rb_auto->setChecked(true);
    open();
    EXPECT_TRUE(dlg->rb_auto->isChecked());

    // A hand-edited value longer than the edit takes is shown whole, so the check sees it.
    settings_edit([](TSettings& s) {
        s.chk_intval = 12345;
        s.bkup_tm.clear();
        s.bkup_prod_f = 0;
    });
    open();
    // The edit takes four characters. Cut to 1234, the value would fall within 1 to 1440 and pass
    // the check unseen.
    EXPECT_EQ(dlg->e_chk_intval->text(), "12345");
    env.clear_boxes();
    EXPECT_FALSE(press_ok());
    EXPECT_EQ(env.boxes(), (std::vector<std::string>{msg_intval}));
}

// Changes lists, an edit, a check box and a day, then cancels. Neither the file nor the settings
// may change, and the next showing must replace what the controls still hold.
TEST_F(CfgTest, CancelStoresNothingAndReopeningShowsTheStoredValues)
{
    env.load();
    open();
    const std::vector<int> nm_rows = checked_rows(dlg->clb_nmdat);
    const std::vector<int> rt_rows = checked_rows(dlg->clb_rtdat);
    // Guards the comparison after reopening, which would prove little between two empty lists.
    ASSERT_FALSE(nm_rows.empty());
    check_rows(dlg->clb_nmdat, {26});
    check_rows(dlg->clb_rtdat, {});
    check_rows(dlg->clb_twdat, {0, 1});
    dlg->e_chk_intval->setText("60");
    dlg->chk_auto_upd_f->setChecked(false);
    day(2)->setChecked(true);
    dlg->bbtn_cancel->click();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    // No file existed before, so a write of any kind by Cancel would have created one.
    EXPECT_EQ(env.ini_bytes(), QByteArray("<missing>"));
    TSettings s = settings_snapshot();
    EXPECT_EQ(s.nm_upd_dat, nm_default);
    EXPECT_EQ(s.chk_intval, 1);
    EXPECT_EQ(s.auto_upd_f, 1);

    open();
    // The dialog is the same object, so these rows come back because the showing loads them, not
    // because the controls are new.
    EXPECT_EQ(checked_rows(dlg->clb_nmdat), nm_rows);
    EXPECT_EQ(checked_rows(dlg->clb_rtdat), rt_rows);
    EXPECT_TRUE(checked_rows(dlg->clb_twdat).empty());
    EXPECT_EQ(dlg->e_chk_intval->text(), "1");
    EXPECT_TRUE(dlg->chk_auto_upd_f->isChecked());
    EXPECT_FALSE(day(2)->isChecked());
}

// Fixes the texts and layout that are set when the dialog is built, and the one thing a showing
// does not reset, the chosen page.
TEST_F(CfgTest, PagesCaptionsAndTheLinuxStartChoices)
{
    EXPECT_EQ(dlg->windowTitle(), QString::fromUtf8("環境設定"));
    ASSERT_EQ(dlg->pc_cfg->count(), 4);
    const char* pages[] = {"データベース", "全般", "Firebird", "バックアップ"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(dlg->pc_cfg->tabText(i), QString::fromUtf8(pages[i]));
    EXPECT_EQ(dlg->pc_cfg->currentIndex(), 0);
    // The page last chosen stays for the next showing.
    env.load();
    open();
    dlg->pc_cfg->setCurrentIndex(3);
    dlg->bbtn_cancel->click();
    open();
    EXPECT_EQ(dlg->pc_cfg->currentIndex(), 3);

    // Five full-width blanks leave a gap in the caption, and the minutes edit lies in that gap.
    const QString blanks = QString::fromUtf8("　　　　　");
    EXPECT_EQ(dlg->chk_auto_upd_f->text(),
        QString::fromUtf8("自動でデータベースを更新する（最新データを") + blanks + QString::fromUtf8("分単位にチェックする）"));
    EXPECT_EQ(dlg->chk_bfr_odds_upd_f->text(),
        QString::fromUtf8("指定時間前オッズを取得する（リアルタイムデータのオッズ１～６で選択したものを対象に、発走") + blanks
            + QString::fromUtf8("分前に取得）"));
    // The minutes edits lie inside their boxes' captions.
    EXPECT_EQ(dlg->e_chk_intval->parentWidget(), dlg->chk_auto_upd_f);
    // geometry() is in the parent's coordinates, and the check above makes the box the parent, so
    // the two rectangles can be compared directly.
    EXPECT_TRUE(dlg->chk_auto_upd_f->rect().contains(dlg->e_chk_intval->geometry()));
    // Four characters are enough for the upper limit, 1440.
    EXPECT_EQ(dlg->e_chk_intval->maxLength(), 4);
    EXPECT_EQ(dlg->e_bkup_num->maxLength(), 2);
    EXPECT_EQ(dlg->rb_manual->text(), QString::fromUtf8("手動で起動する（プログラムメニュー）"));
    EXPECT_EQ(dlg->rb_auto->text(), QString::fromUtf8("自動で起動する（ログイン時）"));
    // The choice is disabled but still gets checked when the stored mode is 3, as the test of
    // showing expects.
    EXPECT_FALSE(dlg->rb_service->isEnabled());
    EXPECT_FALSE(dlg->rb_auto->text().contains("Windows"));
    EXPECT_FALSE(dlg->rb_service->text().contains("Windows"));
}

// A failed write does not hold the dialog open: OK stores the settings in memory, reports through
// the error display and closes as accepted.
TEST_F(CfgTest, AFileThatCannotBeWrittenIsReportedAndTheSettingsStillHold)
{
    env.load();
    // A folder where the settings file should be: the write fails.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(env.ini())));
    open();
    dlg->e_chk_intval->setText("30");
    EXPECT_TRUE(press_ok());
    ASSERT_EQ(errors.size(), 1u);
    // rfind with position 0 tests for a prefix; the rest of the text is left open and printed on
    // failure.
    EXPECT_EQ(errors[0].rfind("設定ファイルを書き込めません。", 0), 0u) << errors[0];
    EXPECT_EQ(settings_snapshot().chk_intval, 30);
}

namespace {

// A laptop screen of 1366 x 768 with a title bar and a task bar: OK and Cancel stay on it, and every
// page's controls can be reached.
TEST_F(CfgTest, FitsASmallScreen)
{
    env.load();
    open();
    const QSize hint = dlg->sizeHint();
    EXPECT_LE(hint.width(), 1366) << hint.width();
    // 768 less 68 pixels for the title bar and the task bar.
    EXPECT_LE(hint.height(), 700) << hint.height();
    EXPECT_EQ(dlg->size(), hint) << "a fixed border";
    // mapTo turns the button's corner into dialog coordinates, so the whole button is tested and
    // not just its origin.
    for (QWidget* b : { (QWidget*)dlg->bbtn_ok, (QWidget*)dlg->bbtn_cancel })
        EXPECT_TRUE(dlg->rect().contains(QRect(b->mapTo(dlg.get(), QPoint(0, 0)), b->size())));

    // the last control of each page scrolls into sight inside the page
    QWidget* last[] = { dlg->e_bfr_odds_min, dlg->chk_quit_cnfm_f, dlg->e_fb_inst_dir, dlg->chk_bkup_sun };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // The page has to be current before it is measured, since currentWidget() below and the
        // layout belong to the page on show.
        dlg->pc_cfg->setCurrentIndex(i);
        auto* area = qobject_cast<QScrollArea*>(dlg->pc_cfg->currentWidget());
        ASSERT_TRUE(area);
        area->ensureWidgetVisible(last[i]);
        // Measured against the viewport after scrolling, so the rectangle tells where the control
        // is now seen; contains() asks for all of it.
        const QRect r(last[i]->mapTo(area->viewport(), QPoint(0, 0)), last[i]->size());
        EXPECT_TRUE(area->viewport()->rect().contains(r));
    }
}

} // namespace
