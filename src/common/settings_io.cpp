/*
 * Moves settings between the INI file and TSettings, driven by one table that gives a key its
 * section, type, default, member and writer. Loading walks the table and takes the file's value or
 * the default; writing walks the same table, picks the keys of one writer, and saves once at the
 * end. The password has its own path: it is opened on loading, and two flags in TSettings remember
 * whether that failed or the file held clear text, which decides what the writers do with it
 * later. A new setting needs a member and a table row.
 */
#include "common/settings_io.h"

#include "common/appdir.h"
#include "common/inifile.h"
#include "common/secret.h"

#include <filesystem>
#include <variant>

namespace {

// How a value is converted: sw is written as 1 or 0, num as a decimal number, dir gets a closing
// slash on reading and writing, and pswd is opened and protected. text and list are handled alike.
enum class kt { sw, num, text, list, dir, pswd };
// Which writer a key belongs to. Keys marked none are read but not written back; the shutdown may
// also write the pswd key, though that belongs to the dialog.
enum class wr { none, dialog, shutdown };
// Where a default comes from when it is not the literal text alone.
enum class from { text, app_dir, site_inst_dir, site_user, site_pswd };

using member = std::variant<int TSettings::*, std::string TSettings::*>;

// The member's type, not the kt value, chooses between number and text handling, so sw and num
// need an int member and the other types a string.
struct key_def {
    const char* sec;
    const char* key;
    kt type;
    from src;
    const char* dflt; // the literal, or the part after app_dir, or the fallback of a site value
    member m;
    wr w;
};

const char nm_dflt[] = ":TOKU:TK:,:RACE:RA:,:RACE:SE:,:RACE:HR:,:DIFN:UM:,:DIFN:KS:,:DIFN:CH:,:DIFN:BR:,"
                       ":DIFN:BN:,:DIFN:RC:,:DIFN:RA:,:DIFN:SE:,:BLDN:HN:,:BLDN:SK:,:SLOP:HC:,:YSCH:YS:,";
const char rt_dflt[] = ":0B12:RA:,:0B12:SE:,:0B12:HR:,:0B11:WH:,:0B14:WE:,:0B14:AV:,:0B14:JC:,:0B14:TC:,"
                       ":0B14:CC:,:0B13:DM:,";
const char su_dflt[] = ":RACE:RA:,:RACE:SE:,:RACE:HR:,:DIFN:UM:,:DIFN:KS:,:DIFN:CH:,:DIFN:BR:,:DIFN:BN:,"
                       ":DIFN:RC:,:BLDN:HN:,:BLDN:SK:,:SLOP:HC:,:YSCH:YS:,";

using S = TSettings;

// Every key once, in the order the file is read. Each writer writes its own keys in this
// order, which is also the order of the dialog's and of the shutdown's writes.
const key_def keys[] = {
    {"DB", "QMDB", kt::text, from::app_dir, "DB/QMDB.FDB", &S::db_file, wr::none},
    {"DB", "SETUP_F", kt::sw, from::text, "0", &S::setup_f, wr::shutdown},
    {"DB", "SETUP_FROM_DTTM", kt::text, from::text, "19860101000000", &S::setup_from_dttm, wr::shutdown},
    {"DB", "AUTO_UPD_F", kt::sw, from::text, "1", &S::auto_upd_f, wr::dialog},
    {"DB", "CHK_INTVAL", kt::num, from::text, "1", &S::chk_intval, wr::dialog},
    {"DB", "UPD_QUIT_F", kt::sw, from::text, "0", &S::upd_quit_f, wr::dialog},
    {"DB", "NM_UPD_DAT", kt::list, from::text, nm_dflt, &S::nm_upd_dat, wr::dialog},
    {"DB", "TW_UPD_DAT", kt::list, from::text, "", &S::tw_upd_dat, wr::dialog},
    {"DB", "RT_UPD_DAT", kt::list, from::text, rt_dflt, &S::rt_upd_dat, wr::dialog},
    {"DB", "SU_UPD_DAT", kt::list, from::text, su_dflt, &S::su_upd_dat, wr::dialog},
    {"DB", "DEL_TKBT_F", kt::sw, from::text, "1", &S::del_tkbt_f, wr::dialog},
    {"DB", "DEL_VOTE_F", kt::sw, from::text, "1", &S::del_vote_f, wr::dialog},
    {"DB", "DEL_ODDS_F", kt::sw, from::text, "1", &S::del_odds_f, wr::dialog},
    {"DB", "DEL_RODDS_F", kt::sw, from::text, "0", &S::del_rodds_f, wr::dialog},
    {"DB", "DEL_NEWS_F", kt::sw, from::text, "1", &S::del_news_f, wr::dialog},
    {"DB", "BFR_ODDS_UPD_F", kt::sw, from::text, "0", &S::bfr_odds_upd_f, wr::dialog},
    {"DB", "BFR_ODDS_MIN", kt::num, from::text, "5", &S::bfr_odds_min, wr::dialog},
    {"GEN", "START_CNT", kt::num, from::text, "0", &S::start_cnt, wr::shutdown},
    {"GEN", "START_F", kt::num, from::text, "1", &S::start_f, wr::dialog},
    {"GEN", "LOG_F", kt::sw, from::text, "1", &S::log_f, wr::dialog},
    {"FB", "INST_DIR", kt::dir, from::site_inst_dir, "", &S::fb_inst_dir, wr::dialog},
    {"FB", "USER", kt::text, from::site_user, "SYSDBA", &S::fb_user, wr::dialog},
    {"FB", "PSWD", kt::pswd, from::site_pswd, "", &S::fb_pswd, wr::dialog},
    {"BKUP", "DIR", kt::dir, from::app_dir, "Backup/", &S::bkup_dir, wr::dialog},
    {"BKUP", "NUM", kt::num, from::text, "3", &S::bkup_num, wr::dialog},
    {"BKUP", "CNT", kt::num, from::text, "0", &S::bkup_cnt, wr::shutdown},
    {"BKUP", "QUIT_F", kt::sw, from::text, "0", &S::bkup_quit_f, wr::dialog},
    {"BKUP", "PROD_F", kt::sw, from::text, "0", &S::bkup_prod_f, wr::dialog},
    {"BKUP", "TM", kt::text, from::text, "", &S::bkup_tm, wr::dialog},
    {"BKUP", "DAY", kt::text, from::text, "", &S::bkup_day, wr::dialog},
    {"BKUP", "OPTION", kt::text, from::text, "-G", &S::bkup_option, wr::none},
    {"SQL", "HISTORY_NUM", kt::num, from::text, "10", &S::history_num, wr::shutdown},
    {"SQL", "HISTORY_CNT", kt::num, from::text, "0", &S::history_cnt, wr::shutdown},
    {"SQL", "LEFT", kt::num, from::text, "0", &S::sql_left, wr::shutdown},
    {"SQL", "TOP", kt::num, from::text, "0", &S::sql_top, wr::shutdown},
    {"SQL", "WIDTH", kt::num, from::text, "640", &S::sql_width, wr::shutdown},
    {"SQL", "HEIGHT", kt::num, from::text, "480", &S::sql_height, wr::shutdown},
    {"MNT", "LEFT", kt::num, from::text, "0", &S::mnt_left, wr::shutdown},
    {"MNT", "TOP", kt::num, from::text, "0", &S::mnt_top, wr::shutdown},
    {"MNT", "WIDTH", kt::num, from::text, "640", &S::mnt_width, wr::shutdown},
    {"MNT", "HEIGHT", kt::num, from::text, "480", &S::mnt_height, wr::shutdown},
    {"DBSTAT", "LEFT", kt::num, from::text, "0", &S::dbstat_left, wr::shutdown},
    {"DBSTAT", "TOP", kt::num, from::text, "0", &S::dbstat_top, wr::shutdown},
    {"DBSTAT", "WIDTH", kt::num, from::text, "640", &S::dbstat_width, wr::shutdown},
    {"DBSTAT", "HEIGHT", kt::num, from::text, "480", &S::dbstat_height, wr::shutdown},
    {"LOG", "LEFT", kt::num, from::text, "0", &S::log_left, wr::shutdown},
    {"LOG", "TOP", kt::num, from::text, "0", &S::log_top, wr::shutdown},
    {"LOG", "WIDTH", kt::num, from::text, "640", &S::log_width, wr::shutdown},
    {"LOG", "HEIGHT", kt::num, from::text, "480", &S::log_height, wr::shutdown},
    {"WINDOW", "LEFT", kt::num, from::text, "0", &S::win_left, wr::shutdown},
    {"WINDOW", "TOP", kt::num, from::text, "0", &S::win_top, wr::shutdown},
    {"WINDOW", "WIDTH", kt::num, from::text, "640", &S::win_width, wr::shutdown},
    {"WINDOW", "HEIGHT", kt::num, from::text, "480", &S::win_height, wr::shutdown},
    {"QUIT", "CNFM_F", kt::sw, from::text, "1", &S::quit_cnfm_f, wr::dialog},
};

std::string with_slash(std::string d)
{
    // An empty folder stays empty rather than becoming the root folder.
    if (!d.empty() && d.back() != '/')
        d += '/';
    return d;
}

std::string default_of(const key_def& k, const TSettingsEnv& env)
{
    switch (k.src) {
    // An app_dir of "/opt/q" gives "/opt/q/DB/QMDB.FDB" for the database, with or without its own
    // closing slash.
    case from::app_dir: return with_slash(env.app_dir) + k.dflt;
    case from::site_inst_dir: return env.site.fb_inst_dir.empty() ? k.dflt : env.site.fb_inst_dir;
    case from::site_user: return env.site.fb_user.empty() ? k.dflt : env.site.fb_user;
    case from::site_pswd: return env.site.fb_pswd;
    case from::text: break;
    }
    return k.dflt;
}

// TSecretError from the dialog's write leaves before save, so the file then stays as it was. A
// caller that puts a new password in fb_pswd must also clear fb_pswd_bad, or the password is
// skipped.
void write_keys(const std::string& ini_path, const TSettings& s, wr which, const std::string& key_file)
{
    // Read afresh for each write, so that lines changed on disk since loading are kept unless this
    // writer owns their keys.
    TIniFile ini(ini_path);
    for (const key_def& k : keys) {
        // Lets the shutdown in on the dialog's password key when loading found it in clear.
        bool protect_plain = which == wr::shutdown && k.type == kt::pswd && s.fb_pswd_plain;
        if (k.w != which && !protect_plain)
            continue;
        std::string v;
        // The variant holds a pointer to a member, so pi points to that pointer and is
        // dereferenced once before use on s.
        if (auto pi = std::get_if<int S::*>(&k.m)) {
            int n = s.*(*pi);
            // A switch is on only at exactly 1: a 2 read from the file is kept as 2 in memory but
            // written back as 0.
            v = k.type == kt::sw ? (n == 1 ? "1" : "0") : std::to_string(n);
        } else {
            const std::string& t = s.*std::get<std::string S::*>(k.m);
            if (k.type == kt::dir)
                v = with_slash(t);
            else if (k.type == kt::pswd) {
                // A value that could not be opened may still open with the right key file.
                if (s.fb_pswd_bad)
                    continue;
                if (which == wr::shutdown) {
                    // Only a value still in clear; one the dialog's OK protected meanwhile stays.
                    std::optional<std::string> cur = ini.read(k.sec, k.key);
                    // A missing line means the key was removed since loading, and the shutdown
                    // does not bring it back.
                    if (!cur || is_protected(*cur))
                        continue;
                    try {
                        v = protect_pswd(t, key_file);
                    } catch (const TSecretError&) {
                        continue; // no key to be had: stays as it is, the other keys are still written
                    }
                } else
                    v = protect_pswd(t, key_file);
            } else
                v = t;
        }
        // Changes the lines in memory; the file is replaced in one go by the save after the loop.
        ini.write_string(k.sec, k.key, v);
    }
    ini.save();
}

} // namespace

TSettingsEnv default_settings_env()
{
    return TSettingsEnv{prog_dir(), site_cfg(), pswd_key_file()};
}

std::string settings_file_path()
{
    std::error_code ec;
    // The error code form does not throw when the link cannot be read; the fixed name is used
    // then.
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    std::string name = ec ? std::string("QMARK") : exe.filename().string();
    // A program file replaced while it runs (an update) reads back as "QMARK (deleted)"; its settings
    // are still those of QMARK.INI.
    const std::string gone = " (deleted)";
    // The strict comparison keeps a name that is nothing but the suffix from becoming empty.
    // "QMARK (deleted)" has 15 characters, loses 10 and leaves "QMARK".
    if (name.size() > gone.size() && name.compare(name.size() - gone.size(), gone.size(), gone) == 0)
        name.resize(name.size() - gone.size());
    // Drops the last extension only: "qmark.bin" leads to "qmark.INI", "a.b.c" to "a.b.INI".
    std::string stem = std::filesystem::path(name).stem().string();
    return prog_dir() + stem + ".INI";
}

namespace {

// Every key from the file, or every default without one.
TSettings settings_from(const TIniFile* ini, const TSettingsEnv& env)
{
    TSettings s;
    for (const key_def& k : keys) {
        // A key that is present but empty still counts as a value: it overrides the default with
        // an empty text, or with 0 for a number.
        std::optional<std::string> v = ini ? ini->read(k.sec, k.key) : std::nullopt;
        if (auto pi = std::get_if<int S::*>(&k.m)) {
            // Text that is not a number also gives 0, not the key's default.
            s.*(*pi) = ini_to_int(v ? *v : default_of(k, env));
            continue;
        }
        std::string& t = s.*std::get<std::string S::*>(k.m);
        t = v ? *v : default_of(k, env);
        // Must run while t still holds the stored form, since opening replaces it below. A
        // password that came from the site defaults is not marked, as it was not in the file.
        if (k.type == kt::pswd)
            s.fb_pswd_plain = v && !is_protected(t);
        if (k.type == kt::dir) {
            // Applies to defaults too, so code that joins a file name to a folder can rely on the
            // slash unless the folder is empty.
            t = with_slash(t);
        } else if (k.type == kt::pswd && v && is_protected(t)) {
            std::optional<std::string> plain = unprotect_pswd(t, env.key_file);
            // An unopenable value leaves an empty password and this mark, which makes both writers
            // pass over the key and so preserve the stored text.
            s.fb_pswd_bad = !plain;
            t = plain ? *plain : std::string();
        }
    }
    // Also set when the values are all defaults, so either result passes the check in
    // write_shutdown_settings; a TSettings that was merely constructed does not.
    s.settings_loaded = true;
    return s;
}

} // namespace

TSettings load_settings(const std::string& ini_path, const TSettingsEnv& env)
{
    // An absent file reads as an empty one, so the result is then the same as that of
    // default_settings.
    TIniFile ini(ini_path);
    return settings_from(&ini, env);
}

TSettings default_settings(const TSettingsEnv& env)
{
    // The null pointer makes each lookup fall through to its default without touching a file.
    return settings_from(nullptr, env);
}

void write_dialog_settings(const std::string& ini_path, const TSettings& s, const std::string& key_file)
{
    write_keys(ini_path, s, wr::dialog, key_file);
}

void write_shutdown_settings(const std::string& ini_path, const TSettings& s, const std::string& key_file)
{
    // Without this, a start that failed before loading would overwrite the stored counters and
    // window bounds with zeros.
    if (!s.settings_loaded)
        return;
    write_keys(ini_path, s, wr::shutdown, key_file);
}
