/*
 * Takes the settings file through its whole round trip: text goes into a temporary QMARK.INI, is
 * loaded into TSettings, changed, written back by the shutdown writer or the dialog writer, and
 * then checked as raw text or by a second load. SettingsDir gives a test its own folder, site
 * defaults and key file path. The two writers own separate sets of keys, and much of the code pins
 * that split along with line endings, surviving hand edits and the protection of the stored
 * password. The last two tests leave the fixture and cover where the key file lives and what the
 * site file supplies.
 */
#include "common/inifile.h"
#include "common/secret.h"
#include "common/settings.h"
#include "common/settings_io.h"
#include "common/site.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <variant>

namespace {

// The expected lists are spelled out here, so a changed default in the settings code shows up as a
// failure. They are compared as whole text: the order of the items and the comma after the last
// one both count.
const std::string nm_default = ":TOKU:TK:,:RACE:RA:,:RACE:SE:,:RACE:HR:,:DIFN:UM:,:DIFN:KS:,:DIFN:CH:,"
                               ":DIFN:BR:,:DIFN:BN:,:DIFN:RC:,:DIFN:RA:,:DIFN:SE:,:BLDN:HN:,:BLDN:SK:,"
                               ":SLOP:HC:,:YSCH:YS:,";
// The groups are not sorted: 0B12 stands before 0B11, and 0B13 comes last. Sorting them would
// change the text and fail the comparison.
const std::string rt_default = ":0B12:RA:,:0B12:SE:,:0B12:HR:,:0B11:WH:,:0B14:WE:,:0B14:AV:,:0B14:JC:,"
                               ":0B14:TC:,:0B14:CC:,:0B13:DM:,";
// Equal to nm_default without :TOKU:TK:, :DIFN:RA: and :DIFN:SE:, which takes 16 items down to 13.
const std::string su_default = ":RACE:RA:,:RACE:SE:,:RACE:HR:,:DIFN:UM:,:DIFN:KS:,:DIFN:CH:,:DIFN:BR:,"
                               ":DIFN:BN:,:DIFN:RC:,:BLDN:HN:,:BLDN:SK:,:SLOP:HC:,:YSCH:YS:,";

// Binary mode keeps CR LF visible to the line ending checks. A file that cannot be opened gives an
// empty string, not an error.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Replaces the whole content. The temporary stream closes at the end of the statement, so the text
// is on disk before the next load. It creates no folders, so the parent folder must exist.
void spit(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// "SEC/KEY" of every key line, in file order.
std::vector<std::string> keys_in(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line, sec;
    while (std::getline(in, line)) {
        // getline splits at LF only, so the CR of a CR LF line is still at the end and would
        // become part of the line's text.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The rfind at position 0 is a "starts with" test. For "[DB]" the bracket is found at 3,
        // so two characters from position 1 give "DB". Lines starting with ';' and lines without
        // '=' are passed over, and a key keeps its spelling and blanks.
        if (line.rfind("[", 0) == 0)
            sec = line.substr(1, line.find(']') - 1);
        else if (auto eq = line.find('='); eq != std::string::npos && line[0] != ';')
            out.push_back(sec + "/" + line.substr(0, eq));
    }
    return out;
}

// The test framework builds a new fixture object for each test, so no INI or key file carries
// over. The members initialise in declaration order and each path is built from the one before, so
// tmp must stay first and root must precede ini and env.
struct SettingsDir : ::testing::Test {
    QTemporaryDir tmp;
    std::string root = tmp.path().toStdString() + "/";
    std::string ini = root + "QMARK.INI";
    // The cfg/qmark folder does not exist at first. The first write that protects a password has
    // to create it, and a test that places its own key file beforehand must make the folder
    // itself.
    TSettingsEnv env{root + "app/", TSite{}, root + "cfg/qmark/pswd.key"};
    SettingsDir()
    {
        // These values differ from the built-in fallbacks (SYSDBA and empty texts), so a test can
        // tell a site default from a fallback.
        env.site.fb_inst_dir = "/opt/engine/";
        env.site.fb_user = "SITEUSER";
        env.site.fb_pswd = "site-default-pw";
    }
    // Reads the file anew on each call, so a load after a write shows what is really on disk.
    TSettings load() const { return load_settings(ini, env); }
};

using IntField = int TSettings::*;
using StrField = std::string TSettings::*;
// One row pairs a member of TSettings with its wanted value. Both variants must hold the same
// kind, int with int or text with text; a mixed row makes std::get throw std::bad_variant_access
// instead of reporting a plain mismatch.
struct Expect {
    const char* name;
    std::variant<IntField, StrField> m;
    std::variant<int, std::string> want;
};

void expect_all(const TSettings& s, const std::vector<Expect>& table)
{
    // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run lists each wrong
    // setting by its name.
    for (const Expect& e : table) {
        // get_if gives a pointer to the stored member pointer, hence the two steps in s.*(*pi):
        // first fetch the member pointer, then apply it to s.
        if (auto pi = std::get_if<IntField>(&e.m))
            EXPECT_EQ(s.*(*pi), std::get<int>(e.want)) << e.name;
        else
            EXPECT_EQ(s.*std::get<StrField>(e.m), std::get<std::string>(e.want)) << e.name;
    }
}

} // namespace

TEST_F(SettingsDir, AbsentFileGivesEveryDefault)
{
    TSettings s = load();
    const std::string app = env.app_dir;
    using S = TSettings;
    // The names only label failures. SQL, MNT, DBSTAT, LOG and WINDOW repeat a name over four
    // rows, which stand for left, top, width and height in that order.
    expect_all(s, {
                      {"QMDB", &S::db_file, app + "DB/QMDB.FDB"},
                      {"SETUP_F", &S::setup_f, 0},
                      {"SETUP_FROM_DTTM", &S::setup_from_dttm, std::string("19860101000000")},
                      {"AUTO_UPD_F", &S::auto_upd_f, 1},
                      {"CHK_INTVAL", &S::chk_intval, 1},
                      {"UPD_QUIT_F", &S::upd_quit_f, 0},
                      {"NM_UPD_DAT", &S::nm_upd_dat, nm_default},
                      {"TW_UPD_DAT", &S::tw_upd_dat, std::string()},
                      {"RT_UPD_DAT", &S::rt_upd_dat, rt_default},
                      {"SU_UPD_DAT", &S::su_upd_dat, su_default},
                      {"DEL_TKBT_F", &S::del_tkbt_f, 1},
                      {"DEL_VOTE_F", &S::del_vote_f, 1},
                      {"DEL_ODDS_F", &S::del_odds_f, 1},
                      {"DEL_RODDS_F", &S::del_rodds_f, 0},
                      {"DEL_NEWS_F", &S::del_news_f, 1},
                      {"BFR_ODDS_UPD_F", &S::bfr_odds_upd_f, 0},
                      {"BFR_ODDS_MIN", &S::bfr_odds_min, 5},
                      {"START_CNT", &S::start_cnt, 0},
                      {"START_F", &S::start_f, 1},
                      {"LOG_F", &S::log_f, 1},
                      {"INST_DIR", &S::fb_inst_dir, std::string("/opt/engine/")},
                      {"USER", &S::fb_user, std::string("SITEUSER")},
                      {"PSWD", &S::fb_pswd, std::string("site-default-pw")},
                      {"DIR", &S::bkup_dir, app + "Backup/"},
                      {"NUM", &S::bkup_num, 3},
                      {"CNT", &S::bkup_cnt, 0},
                      {"QUIT_F", &S::bkup_quit_f, 0},
                      {"PROD_F", &S::bkup_prod_f, 0},
                      {"TM", &S::bkup_tm, std::string()},
                      {"DAY", &S::bkup_day, std::string()},
                      {"OPTION", &S::bkup_option, std::string("-G")},
                      {"HISTORY_NUM", &S::history_num, 10},
                      {"HISTORY_CNT", &S::history_cnt, 0},
                      {"SQL", &S::sql_left, 0}, {"SQL", &S::sql_top, 0},
                      {"SQL", &S::sql_width, 640}, {"SQL", &S::sql_height, 480},
                      {"MNT", &S::mnt_left, 0}, {"MNT", &S::mnt_top, 0},
                      {"MNT", &S::mnt_width, 640}, {"MNT", &S::mnt_height, 480},
                      {"DBSTAT", &S::dbstat_left, 0}, {"DBSTAT", &S::dbstat_top, 0},
                      {"DBSTAT", &S::dbstat_width, 640}, {"DBSTAT", &S::dbstat_height, 480},
                      {"LOG", &S::log_left, 0}, {"LOG", &S::log_top, 0},
                      {"LOG", &S::log_width, 640}, {"LOG", &S::log_height, 480},
                      {"WINDOW", &S::win_left, 0}, {"WINDOW", &S::win_top, 0},
                      {"WINDOW", &S::win_width, 640}, {"WINDOW", &S::win_height, 480},
                      {"CNFM_F", &S::quit_cnfm_f, 1},
                  });
    // An absent file still counts as read. This matters to the shutdown, which writes nothing for
    // settings that were never loaded.
    EXPECT_TRUE(s.settings_loaded);
    // A missing password is not a bad one; the flag is for a stored value that cannot be opened.
    EXPECT_FALSE(s.fb_pswd_bad);
    // the lists are whole: 16, 10 and 13 items of 10 characters
    EXPECT_EQ(s.nm_upd_dat.size(), 160u);
    EXPECT_EQ(s.rt_upd_dat.size(), 100u);
    EXPECT_EQ(s.su_upd_dat.size(), 130u);
    // reading writes nothing
    EXPECT_FALSE(QFile::exists(QString::fromStdString(ini)));

    // without site values the user is the engine's usual administrator and nothing else is made up
    TSettingsEnv bare{env.app_dir, TSite{}, env.key_file};
    TSettings b = load_settings(ini, bare);
    EXPECT_EQ(b.fb_user, "SYSDBA");
    EXPECT_EQ(b.fb_pswd, "");
    EXPECT_EQ(b.fb_inst_dir, "");
}

TEST_F(SettingsDir, ValuesAreReadByType)
{
    struct Case {
        const char* file;
        std::vector<Expect> want;
    };
    using S = TSettings;
    // A key that is present but has no usable number reads as 0, not as its default:
    // CHK_INTVAL=abc gives 0 although an absent CHK_INTVAL gives 1. The same holds for text, where
    // an empty PSWD, DIR or INST_DIR stays empty and does not fall back to the site or application
    // value. The [db] case also pins that section and key names match in either letter case.
    const Case cases[] = {
        {"[DB]\nCHK_INTVAL=abc\n", {{"bad number", &S::chk_intval, 0}}},
        {"[DB]\nCHK_INTVAL=\n", {{"empty number", &S::chk_intval, 0}}},
        {"[DB]\nCHK_INTVAL= 7 \n", {{"blanks", &S::chk_intval, 7}}},
        {"[db]\r\nchk_intval=15\r\nAUTO_UPD_F=1\r\n",
         {{"CR LF", &S::chk_intval, 15}, {"CR LF switch", &S::auto_upd_f, 1}}},
        {"[DB]\nAUTO_UPD_F=2\n", {{"a switch keeps its number", &S::auto_upd_f, 2}}},
        {"[DB]\nNM_UPD_DAT=:RACE:SE:,:TOKU:TK:,\nTW_UPD_DAT=\n",
         {{"list as one text", &S::nm_upd_dat, std::string(":RACE:SE:,:TOKU:TK:,")},
          {"empty list", &S::tw_upd_dat, std::string()}}},
        {"[FB]\nINST_DIR=/opt/fb\n[BKUP]\nDIR=/srv/bk\n",
         {{"INST_DIR gets its /", &S::fb_inst_dir, std::string("/opt/fb/")},
          {"DIR gets its /", &S::bkup_dir, std::string("/srv/bk/")}}},
        {"[FB]\nINST_DIR=\n[BKUP]\nDIR=\n",
         {{"empty folder stays empty", &S::fb_inst_dir, std::string()},
          {"empty folder stays empty", &S::bkup_dir, std::string()}}},
        {"[DB]\nQMDB=/data/QMDB.FDB\n[BKUP]\nOPTION=-G -V\n",
         {{"QMDB", &S::db_file, std::string("/data/QMDB.FDB")},
          {"OPTION", &S::bkup_option, std::string("-G -V")}}},
        {"[WINDOW]\nLEFT=10\nTOP=20\nWIDTH=800\nHEIGHT=600\n",
         {{"WINDOW", &S::win_left, 10}, {"WINDOW", &S::win_top, 20},
          {"WINDOW", &S::win_width, 800}, {"WINDOW", &S::win_height, 600}}},
        {"[FB]\nUSER=other\nPSWD=\n",
         {{"USER", &S::fb_user, std::string("other")}, {"empty PSWD is not the default", &S::fb_pswd, std::string()}}},
    };
    // Each case overwrites the file completely, so no key of the previous case can leak into the
    // next.
    for (const Case& c : cases) {
        spit(ini, c.file);
        // Puts the file text into the failure message, since several rows share a name or a
        // member.
        SCOPED_TRACE(c.file);
        expect_all(load(), c.want);
    }
}

// The defaults a start takes when the file cannot be read: those of an absent file.
TEST_F(SettingsDir, DefaultsWithoutAFileAreThoseOfAnAbsentFile)
{
    // Nothing has been written in this folder yet, so this load sees no file and supplies the
    // reference values.
    const TSettings absent = load();
    const TSettings d = default_settings(env);
    using S = TSettings;
    // The wanted values come from the load above, not from literals. A new default then has to be
    // changed in one table only, while the two ways of getting defaults are still held together.
    expect_all(d, {{"QMDB", &S::db_file, absent.db_file}, {"CHK_INTVAL", &S::chk_intval, absent.chk_intval},
                   {"NM_UPD_DAT", &S::nm_upd_dat, absent.nm_upd_dat}, {"INST_DIR", &S::fb_inst_dir, absent.fb_inst_dir},
                   {"USER", &S::fb_user, absent.fb_user}, {"PSWD", &S::fb_pswd, absent.fb_pswd},
                   {"DIR", &S::bkup_dir, absent.bkup_dir}, {"WINDOW", &S::win_width, absent.win_width},
                   {"CNFM_F", &S::quit_cnfm_f, absent.quit_cnfm_f}});
    // default_settings marks its result as loaded although no file was read, just as a load of an
    // absent file does.
    EXPECT_TRUE(d.settings_loaded);
    EXPECT_FALSE(d.fb_pswd_bad);
}

// A file passed once through a converter that doubles CRs.
TEST_F(SettingsDir, CrCrLfLinesReadAsCrLfAndTheShutdownWritesThem)
{
    // The sample mixes keys that the shutdown writes (SETUP_FROM_DTTM, START_CNT), keys it leaves
    // alone and a comment line, so the later checks cover rewritten and carried-over lines alike.
    const std::string crlf = "[DB]\r\nSETUP_FROM_DTTM=20240101000000\r\nCHK_INTVAL=15\r\nAUTO_UPD_F=0\r\n"
                             "NM_UPD_DAT=:RACE:RA:,\r\n[FB]\r\nUSER=other\r\nINST_DIR=/opt/fb\r\n"
                             "[GEN]\r\nSTART_CNT=4\r\n; a comment\r\n[BKUP]\r\nTM=0930\r\nDAY=MON,FRI,\r\n";
    std::string doubled;
    // Only the CRs are doubled, so each "\r\n" becomes "\r\r\n". A reader that drops a single CR
    // would leave one at the end of each value.
    for (char c : crlf)
        doubled += c == '\r' ? std::string("\r\r") : std::string(1, c);
    spit(ini, crlf);
    TSettings want = load();
    spit(ini, doubled);
    TSettings got = load();
    using S = TSettings;
    // TM is text, so 0930 keeps its leading zero; as a number it would come back as 930. The comma
    // at the end of DAY is part of the value as well.
    expect_all(got, {{"SETUP_FROM_DTTM", &S::setup_from_dttm, want.setup_from_dttm},
                     {"CHK_INTVAL", &S::chk_intval, 15}, {"AUTO_UPD_F", &S::auto_upd_f, 0},
                     {"NM_UPD_DAT", &S::nm_upd_dat, std::string(":RACE:RA:,")},
                     {"USER", &S::fb_user, std::string("other")}, {"INST_DIR", &S::fb_inst_dir, std::string("/opt/fb/")},
                     {"START_CNT", &S::start_cnt, 4}, {"TM", &S::bkup_tm, std::string("0930")},
                     {"DAY", &S::bkup_day, std::string("MON,FRI,")}});
    // Gives the shutdown a changed value, so the START_CNT line is known to have been rewritten
    // and not just copied.
    got.start_cnt = 5;
    ASSERT_NO_THROW(write_shutdown_settings(ini, got, env.key_file));
    const std::string text = slurp(ini);
    // The search covers the whole file: lines the shutdown does not own, such as CHK_INTVAL and
    // USER, must lose their doubled CR too.
    EXPECT_EQ(text.find("\r\r"), std::string::npos) << text;
    EXPECT_NE(text.find("START_CNT=5\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("; a comment\r\n"), std::string::npos) << text;
    EXPECT_EQ(load().chk_intval, 15);
}

TEST_F(SettingsDir, EachWriterWritesOnlyItsKeysInOrder)
{
    // The order is the one in which the keys land in a file that did not exist before. FB/PSWD is
    // not listed because there is no plain password in the file to protect; with one, the shutdown
    // rewrites that key as well.
    const std::vector<std::string> shutdown_keys = {
        "DB/SETUP_F",   "DB/SETUP_FROM_DTTM", "GEN/START_CNT", "BKUP/CNT",     "SQL/HISTORY_NUM",
        "SQL/HISTORY_CNT", "SQL/LEFT",        "SQL/TOP",       "SQL/WIDTH",    "SQL/HEIGHT",
        "MNT/LEFT",     "MNT/TOP",            "MNT/WIDTH",     "MNT/HEIGHT",   "DBSTAT/LEFT",
        "DBSTAT/TOP",   "DBSTAT/WIDTH",       "DBSTAT/HEIGHT", "LOG/LEFT",     "LOG/TOP",
        "LOG/WIDTH",    "LOG/HEIGHT",         "WINDOW/LEFT",   "WINDOW/TOP",   "WINDOW/WIDTH",
        "WINDOW/HEIGHT"};
    // Shares no key with the shutdown list, so neither writer can undo the other's work. DB/QMDB
    // and BKUP/OPTION are in neither list: they are read, but changing them is left to a hand
    // edit.
    const std::vector<std::string> dialog_keys = {
        "DB/AUTO_UPD_F",  "DB/CHK_INTVAL",     "DB/UPD_QUIT_F", "DB/NM_UPD_DAT",  "DB/TW_UPD_DAT",
        "DB/RT_UPD_DAT",  "DB/SU_UPD_DAT",     "DB/DEL_TKBT_F", "DB/DEL_VOTE_F",  "DB/DEL_ODDS_F",
        "DB/DEL_RODDS_F", "DB/DEL_NEWS_F",     "DB/BFR_ODDS_UPD_F", "DB/BFR_ODDS_MIN", "GEN/START_F",
        "GEN/LOG_F",      "FB/INST_DIR",       "FB/USER",       "FB/PSWD",        "BKUP/DIR",
        "BKUP/NUM",       "BKUP/QUIT_F",       "BKUP/PROD_F",   "BKUP/TM",        "BKUP/DAY",
        "QUIT/CNFM_F"};

    TSettings s = load();
    s.start_cnt = 1;
    write_shutdown_settings(ini, s, env.key_file);
    std::string text = slurp(ini);
    EXPECT_EQ(keys_in(text), shutdown_keys);
    // The section header must stand directly above its key, with CR LF after both.
    EXPECT_NE(text.find("[GEN]\r\nSTART_CNT=1\r\n"), std::string::npos);
    EXPECT_NE(text.find("SETUP_FROM_DTTM=19860101000000\r\n"), std::string::npos);

    // The dialog writer has to start without a file too. Lines left by the shutdown would
    // otherwise stay in place and mix into the order being checked.
    QFile::remove(QString::fromStdString(ini));
    write_dialog_settings(ini, s, env.key_file);
    EXPECT_EQ(keys_in(slurp(ini)), dialog_keys);

    // both writers together: each key once, every line ends in CR LF
    write_shutdown_settings(ini, s, env.key_file);
    // Sorting brings equal names together, so adjacent_find reports any key that occurs twice.
    std::vector<std::string> both = keys_in(slurp(ini));
    std::sort(both.begin(), both.end());
    EXPECT_EQ(std::adjacent_find(both.begin(), both.end()), both.end());
    // 26 keys from each writer make 52. Together with the check for duplicates this shows that
    // none was dropped when the second writer merged its keys into the first one's file.
    EXPECT_EQ(both.size(), shutdown_keys.size() + dialog_keys.size());
    std::string all = slurp(ini);
    // Visits each LF and looks at the character before it. The test p > 0 comes first so that an
    // LF at the very start of the file is reported without reading in front of the string.
    for (size_t p = all.find('\n'); p != std::string::npos; p = all.find('\n', p + 1))
        ASSERT_TRUE(p > 0 && all[p - 1] == '\r') << "bare LF at " << p;
}

TEST_F(SettingsDir, HandEditedFileKeepsEveryLineNoWriterWrites)
{
    // (line, kept unchanged after both writers)
    const std::vector<std::pair<std::string, bool>> lines = {
        {"; Quillmark Server settings, edited by hand", true},
        {"", true},
        {"[db]", true},
        {"  qmdb  =  /data/QMDB.FDB  ", true},
        {"auto_upd_f = 0", false},
        {"; my own note", true},
        {"UNKNOWN_KEY=keep me", true},
        {"NM_UPD_DAT=" + nm_default, false},
        {"SETUP_F=1", false},
        {"", true},
        {"[X]", true},
        {"FOO=bar", true},
        {"not a key line", true},
        {"[BKUP]", true},
        {"OPTION = -G -T ", true},
        {"DIR=/srv/backup", false},
        {"", true},
    };
    std::string text;
    // The flag is not needed for building the file; it decides further down which lines must be
    // found again.
    for (const auto& [l, keep] : lines)
        text += l + "\r\n";
    spit(ini, text);

    TSettings s = load();
    // The blanks around both the key and the value of the qmdb line are dropped on reading, yet
    // the line itself must survive in its original form.
    EXPECT_EQ(s.db_file, "/data/QMDB.FDB");
    EXPECT_EQ(s.auto_upd_f, 0);
    EXPECT_EQ(s.setup_f, 1);
    EXPECT_EQ(s.nm_upd_dat, nm_default);
    EXPECT_EQ(s.bkup_option, "-G -T");
    EXPECT_EQ(s.bkup_dir, "/srv/backup/");

    // The changes touch keys of both writers: the switch, list, folder and password go out with
    // the dialog, while setup_f, start_cnt and win_width go out with the shutdown.
    s.auto_upd_f = 1;
    s.setup_f = 0;
    s.nm_upd_dat = ":TOKU:TK:,:RACE:RA:,";
    s.bkup_dir = "/srv/other";
    s.start_cnt = 4;
    s.win_width = 1024;
    s.fb_pswd = "pw-on-disk";
    write_dialog_settings(ini, s, env.key_file);
    write_shutdown_settings(ini, s, env.key_file);

    std::string after = slurp(ini);
    // the kept lines appear unchanged and in their order
    std::vector<std::string> out;
    {
        std::istringstream in(after);
        std::string l;
        while (std::getline(in, l)) {
            // The test for an empty line comes first because back() on an empty string is
            // undefined. A blank line of the file still holds its CR at this point, so an empty
            // string here means a bare LF.
            ASSERT_FALSE(l.empty() || l.back() != '\r') << "line without CR LF: " << l;
            l.pop_back();
            out.push_back(l);
        }
    }
    // Checks that the kept lines form a subsequence of the output. The position only moves
    // forward, so a line that was moved up is missed and reported, while new lines in between are
    // allowed.
    size_t at = 0;
    for (const auto& [l, keep] : lines) {
        if (!keep)
            continue;
        while (at < out.size() && out[at] != l)
            ++at;
        ASSERT_LT(at, out.size()) << "lost or moved: \"" << l << '"';
        // Steps past the match so that one output line cannot serve two kept lines. The two blank
        // lines of the sample need two blank lines in the result.
        ++at;
    }
    // the written keys replaced the hand-edited lines, none twice
    EXPECT_EQ(after.find("auto_upd_f = 0"), std::string::npos);
    // The old list is long enough to be unique, so its absence shows that the hand-written line
    // was replaced and not left beside the new one.
    EXPECT_EQ(after.find(nm_default), std::string::npos);
    // Equal first and last positions mean a single occurrence; the loop above has already shown
    // that the line is there.
    EXPECT_EQ(after.find("UNKNOWN_KEY=keep me"), after.rfind("UNKNOWN_KEY=keep me"));
    // The search is case-sensitive. The file's own header is [db], so "[DB]" could only come from
    // a section added by a writer.
    EXPECT_EQ(after.find("[DB]"), std::string::npos) << "a second DB section was added";
    EXPECT_EQ(after.find("pw-on-disk"), std::string::npos);

    // Both writers' values must come back together, with the two settings that neither writes
    // still at their hand-edited values.
    TSettings r = load();
    EXPECT_EQ(r.auto_upd_f, 1);
    EXPECT_EQ(r.setup_f, 0);
    EXPECT_EQ(r.nm_upd_dat, ":TOKU:TK:,:RACE:RA:,");
    EXPECT_EQ(r.bkup_dir, "/srv/other/");
    EXPECT_EQ(r.start_cnt, 4);
    EXPECT_EQ(r.win_width, 1024);
    EXPECT_EQ(r.fb_pswd, "pw-on-disk");
    EXPECT_EQ(r.db_file, "/data/QMDB.FDB");
    EXPECT_EQ(r.bkup_option, "-G -T");
}

TEST_F(SettingsDir, AHandEditOfAnotherWritersKeySurvives)
{
    // From here on s holds 30 and 7, and the edit below makes both of them out of date.
    spit(ini, "[DB]\nCHK_INTVAL=30\n[GEN]\nSTART_CNT=7\n");
    TSettings s = load();
    // the file is edited by hand while the program runs
    spit(ini, "[DB]\nCHK_INTVAL=45\n[GEN]\nSTART_CNT=9\n");
    s.start_cnt = 8;
    // Must write START_CNT=8 over the edited 9 but leave CHK_INTVAL at 45, although s still
    // carries 30. Writing the whole of TSettings would bring the old 30 back.
    write_shutdown_settings(ini, s, env.key_file);
    EXPECT_EQ(load().chk_intval, 45);
    EXPECT_EQ(load().start_cnt, 8);

    // The same the other way round: the dialog writes CHK_INTVAL=60 and leaves START_CNT at the
    // file's 9, although s holds 8.
    spit(ini, "[DB]\nCHK_INTVAL=45\n[GEN]\nSTART_CNT=9\n");
    s.chk_intval = 60;
    write_dialog_settings(ini, s, env.key_file);
    EXPECT_EQ(load().chk_intval, 60);
    EXPECT_EQ(load().start_cnt, 9);
}

TEST_F(SettingsDir, WritersWriteSwitchesAsOneOrZeroAndFoldersWithSlash)
{
    TSettings s = load();
    s.log_f = 5;       // on only when exactly 1
    s.bkup_quit_f = 1;
    // One folder without and one with its final slash: the first must gain one, the second must
    // not get another.
    s.fb_inst_dir = "/opt/fb";
    s.bkup_dir = "/srv/bk/";
    s.bkup_day = "TUE,SAT,";
    // An empty list is written as a key with no value. Leaving the key out would bring the default
    // back on the next load for lists whose default is not empty.
    s.tw_upd_dat = "";
    s.rt_upd_dat = ":0B41:O1:,:0B12:RA:,";
    write_dialog_settings(ini, s, env.key_file);
    std::string t = slurp(ini);
    // The CR LF in each text pins the end of the value, so DIR=/srv/bk//, for instance, would not
    // match.
    for (const char* want : {"LOG_F=0\r\n", "QUIT_F=1\r\n", "INST_DIR=/opt/fb/\r\n", "DIR=/srv/bk/\r\n",
                             "DAY=TUE,SAT,\r\n", "TW_UPD_DAT=\r\n", "RT_UPD_DAT=:0B41:O1:,:0B12:RA:,\r\n"})
        EXPECT_NE(t.find(want), std::string::npos) << want;
}

TEST_F(SettingsDir, ShutdownWritesNothingBeforeTheSettingsWereRead)
{
    // Made directly, without load_settings or default_settings, so it carries no values from a
    // file. Writing these would overwrite the user's counters and window positions.
    TSettings never_read;
    write_shutdown_settings(ini, never_read, env.key_file);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(ini)));
}

TEST_F(SettingsDir, FailedWriteThrows)
{
    TSettings s = load();
    // The writers do not create folders for the INI file, so a path below a missing folder is a
    // certain failure. It has to reach the caller as TIniError and not pass unnoticed.
    std::string bad = root + "no/such/folder/QMARK.INI";
    EXPECT_THROW(write_shutdown_settings(bad, s, env.key_file), TIniError);
    EXPECT_THROW(write_dialog_settings(bad, s, env.key_file), TIniError);
}

TEST_F(SettingsDir, PasswordIsStoredProtected)
{
    TSettings s = load();
    s.fb_pswd = "s3cret-pw";
    write_dialog_settings(ini, s, env.key_file);
    std::string t = slurp(ini);
    EXPECT_EQ(t.find("s3cret-pw"), std::string::npos);
    // TIniFile returns the text as stored, whereas load() returns the opened password. The raw
    // form is needed to see how the value lies on disk.
    std::optional<std::string> stored = TIniFile(ini).read("FB", "PSWD");
    ASSERT_TRUE(stored);
    EXPECT_TRUE(is_protected(*stored));

    TSettings r = load();
    EXPECT_EQ(r.fb_pswd, "s3cret-pw");
    EXPECT_FALSE(r.fb_pswd_bad);

    // the key lives in a private file in a private folder
    struct stat st;
    // A successful stat also shows that the dialog write created both the key file and its folder,
    // since neither existed before.
    ASSERT_EQ(::stat(env.key_file.c_str(), &st), 0);
    // st_mode also carries the file type, so the mask leaves only the permission bits. 0600 lets
    // the owner alone read and write.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((root + "cfg/qmark").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // each write seals anew; the same key opens it
    write_dialog_settings(ini, r, env.key_file);
    // The password is the same, so a different stored text can only come from sealing it again.
    EXPECT_NE(*TIniFile(ini).read("FB", "PSWD"), *stored);
    EXPECT_EQ(load().fb_pswd, "s3cret-pw");
}

TEST_F(SettingsDir, PasswordSourcesAndTheirNextWrite)
{
    // The three cases are a plain value, a plain value with blanks around and inside it, and no
    // value at all. The blanks at the ends are dropped and the inner one is kept.
    struct Case {
        const char* name;
        const char* file;     // QMARK.INI before
        const char* want;     // fb_pswd loaded
        const char* plain;    // text that must not be in the file after the next dialog write
    } cases[] = {
        {"plain value of an earlier version", "[FB]\nPSWD=plainpw\n", "plainpw", "plainpw"},
        {"plain value with blanks", "[FB]\nPSWD = plain pw \n", "plain pw", "plain pw"},
        {"absent key: the installation default", "[FB]\nUSER=SYSDBA\n", "site-default-pw", "site-default-pw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        spit(ini, c.file);
        TSettings s = load();
        EXPECT_EQ(s.fb_pswd, c.want);
        EXPECT_FALSE(s.fb_pswd_bad);
        // True for the first two cases. It stands for "the file itself holds a password", which
        // decides both the plain flag and whether the shutdown writes PSWD.
        const bool in_file = std::string(c.file).find("PSWD") != std::string::npos;
        EXPECT_EQ(s.fb_pswd_plain, in_file);
        // The shutdown protects a plain value and leaves an absent key absent (the site default).
        s.start_cnt = 3;
        write_shutdown_settings(ini, s, env.key_file);
        std::optional<std::string> after = TIniFile(ini).read("FB", "PSWD");
        EXPECT_EQ(after.has_value(), in_file);
        // In the third case this shows that the site password was not copied into the file in
        // readable form.
        EXPECT_EQ(slurp(ini).find(c.plain), std::string::npos);
        TSettings r = load();
        EXPECT_EQ(r.fb_pswd, c.want);
        EXPECT_EQ(r.start_cnt, 3);
        // False in each case now: a password in the file is sealed, and a site default was never
        // read from the file.
        EXPECT_FALSE(r.fb_pswd_plain);
        // Empty in the third case, where the shutdown added no PSWD and there is nothing to
        // compare.
        if (after) {
            EXPECT_TRUE(is_protected(*after));
            // a protected value is never written again
            write_shutdown_settings(ini, r, env.key_file);
            // Sealing gives a new text each time, so an equal text shows that the shutdown did not
            // touch the value.
            EXPECT_EQ(*TIniFile(ini).read("FB", "PSWD"), *after);
        }
        // protected by the dialog's OK during the run: the shutdown leaves the dialog's value
        spit(ini, c.file);
        // s was loaded while the file held plain text, so in the first two cases its fb_pswd_plain
        // is still set after the dialog has sealed the value. The shutdown therefore cannot go by
        // that flag alone; sealing again would replace the dialog's value.
        write_dialog_settings(ini, s, env.key_file);
        const std::string sealed = *TIniFile(ini).read("FB", "PSWD");
        write_shutdown_settings(ini, s, env.key_file);
        EXPECT_EQ(*TIniFile(ini).read("FB", "PSWD"), sealed);

        spit(ini, c.file);
        // Unlike the shutdown, the dialog writes PSWD even when the key was absent, so in the
        // third case the site default ends up sealed in the file.
        write_dialog_settings(ini, s, env.key_file);
        EXPECT_EQ(slurp(ini).find(c.plain), std::string::npos);
        EXPECT_TRUE(is_protected(*TIniFile(ini).read("FB", "PSWD")));
        EXPECT_EQ(load().fb_pswd, c.want);
    }
}

TEST_F(SettingsDir, AnUnopenablePasswordIsEmptyAndKeptAsStored)
{
    TSettings s = load();
    s.fb_pswd = "s3cret-pw";
    write_dialog_settings(ini, s, env.key_file);
    // A real sealed value and its key are kept aside. The cases below damage one of the two at a
    // time, and the end of the test puts both back.
    const std::string sealed = *TIniFile(ini).read("FB", "PSWD");
    const std::string good_key = slurp(env.key_file);

    struct Case {
        const char* name;
        std::string key;    // key file content; empty = no key file
        std::string stored; // PSWD value
    } cases[] = {
        {"another user's key", std::string(32, '\x5A'), sealed},
        {"a damaged key file", "short", sealed},
        {"no key file", "", sealed},
        {"a damaged value", good_key, std::string(pswd_marker) + "AAAA"},
        {"a cut value", good_key, sealed.substr(0, sealed.size() - 4)},
        {"a marker alone", good_key, std::string(pswd_marker)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the key first makes the "no key file" case real and keeps a key from the
        // previous case from being used.
        QFile::remove(QString::fromStdString(env.key_file));
        if (!c.key.empty())
            spit(env.key_file, c.key);
        spit(ini, "[FB]\nPSWD=" + c.stored + "\n");
        TSettings r = load();
        // The flag is what tells an unopenable password from one that is truly empty; fb_pswd is
        // "" in both situations.
        EXPECT_TRUE(r.fb_pswd_bad);
        EXPECT_EQ(r.fb_pswd, ""); // the login fails; the marker text is never the password
        // the next OK and the shutdown leave it for the right key file to open
        write_dialog_settings(ini, r, env.key_file);
        // Sealing the empty fb_pswd here would destroy a password that the right key could still
        // open, so the stored text must come back unchanged to the character.
        EXPECT_EQ(*TIniFile(ini).read("FB", "PSWD"), c.stored);
        write_shutdown_settings(ini, r, env.key_file);
        EXPECT_EQ(*TIniFile(ini).read("FB", "PSWD"), c.stored);
    }
    // with the right key back it opens again
    spit(env.key_file, good_key);
    spit(ini, "[FB]\nPSWD=" + sealed + "\n");
    EXPECT_EQ(load().fb_pswd, "s3cret-pw");
}

TEST_F(SettingsDir, ADamagedKeyFileRefusesToProtect)
{
    ::mkdir((root + "cfg").c_str(), 0700);
    ::mkdir((root + "cfg/qmark").c_str(), 0700);
    // A key file that exists but is damaged must not be silently replaced, since values sealed
    // with the original key could then never be opened again.
    spit(env.key_file, "short");
    TSettings s = load();
    s.fb_pswd = "s3cret-pw";
    EXPECT_THROW(write_dialog_settings(ini, s, env.key_file), TSecretError);
    // The refusal comes before anything reaches the disk: the other dialog keys are not written
    // either, so no half-saved file is left.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(ini)));

    // The shutdown still writes its keys; the plain value waits for a write that can protect it.
    spit(ini, "[FB]\nPSWD=plainpw\n");
    TSettings p = load();
    p.start_cnt = 5;
    // A password that cannot be protected must not cost the user the counters and window
    // positions, so here the same key problem raises no exception.
    EXPECT_NO_THROW(write_shutdown_settings(ini, p, env.key_file));
    EXPECT_EQ(load().start_cnt, 5);
    EXPECT_EQ(*TIniFile(ini).read("FB", "PSWD"), "plainpw");
}

TEST(PswdKeyFile, FollowsXdgConfigHome)
{
    // Saves one environment variable and puts it back at the end of the test, so later tests in
    // this process see the real XDG_CONFIG_HOME and HOME.
    struct Env {
        const char* name;
        // No value means the variable was not set, which differs from being set to an empty text;
        // the destructor needs this to choose between setenv and unsetenv.
        std::optional<std::string> old;
        explicit Env(const char* n) : name(n)
        {
            // The text is copied at once because the pointer from getenv may become invalid when
            // the variable is changed.
            if (const char* v = std::getenv(n))
                old = v;
        }
        ~Env()
        {
            if (old)
                ::setenv(name, old->c_str(), 1);
            else
                ::unsetenv(name);
        }
    } xdg("XDG_CONFIG_HOME"), home("HOME");

    // An unset, an empty and a relative XDG_CONFIG_HOME lead to the same fallback below HOME. With
    // "/tmp/xdg/" the final slash must not be doubled.
    struct Case {
        std::optional<std::string> xdg;
        std::string home;
        std::string want;
    } cases[] = {
        {"/tmp/xdg", "/home/u", "/tmp/xdg/qmark/pswd.key"},
        {"/tmp/xdg/", "/home/u", "/tmp/xdg/qmark/pswd.key"},
        {std::nullopt, "/home/u", "/home/u/.config/qmark/pswd.key"},
        {"", "/home/u", "/home/u/.config/qmark/pswd.key"},
        {"relative/dir", "/home/u", "/home/u/.config/qmark/pswd.key"}, // not absolute: ignored
    };
    for (const Case& c : cases) {
        if (c.xdg)
            ::setenv("XDG_CONFIG_HOME", c.xdg->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        ::setenv("HOME", c.home.c_str(), 1);
        // The environment changes between the rounds of one process, so the path has to be worked
        // out on each call; a result remembered from the first round would fail the third.
        EXPECT_EQ(pswd_key_file(), c.want);
    }
}

TEST(SiteFile, ShippedFileGivesTheInstallationDefaults)
{
    // Reads the site.ini of the source tree itself, so an edit to that file that breaks a default
    // or a link fails here.
    TSite s = load_site(std::string(QMARK_SOURCE_DIR) + "/db/site.ini");
    EXPECT_EQ(s.fb_inst_dir, "/usr/");
    EXPECT_EQ(s.fb_user, "SYSDBA");
    EXPECT_FALSE(s.fb_pswd.empty());
    // rfind at position 0 succeeds only when the text starts with the prefix, so an empty or
    // missing link fails as well.
    for (const std::string* url : {&s.url_help, &s.url_maker, &s.url_verup, &s.url_product, &s.url_engine,
                                   &s.url_jvlink, &s.url_jvlink_dl, &s.url_intl_list})
        EXPECT_EQ(url->rfind("https://", 0), 0u) << *url;

    QTemporaryDir tmp;
    // The folder is new and empty. A missing site file gives empty values and no exception, which
    // lets the settings fall back to their own defaults.
    TSite none = load_site(tmp.path().toStdString() + "/site.ini");
    EXPECT_TRUE(none.fb_inst_dir.empty() && none.fb_user.empty() && none.fb_pswd.empty());
}
