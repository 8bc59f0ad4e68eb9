#pragma once
#include <mutex>
#include <string>

// The settings of QMARK.INI, one member per key. Switches and numbers are int (a switch is
// on only when exactly 1), texts are UTF-8.
struct TSettings {
    // [DB]
    std::string db_file;         // QMDB
    int setup_f = 0;             // SETUP_F
    std::string setup_from_dttm; // SETUP_FROM_DTTM
    int auto_upd_f = 0;          // AUTO_UPD_F
    int chk_intval = 0;          // CHK_INTVAL
    int upd_quit_f = 0;          // UPD_QUIT_F
    std::string nm_upd_dat;      // NM_UPD_DAT
    std::string tw_upd_dat;      // TW_UPD_DAT
    std::string rt_upd_dat;      // RT_UPD_DAT
    std::string su_upd_dat;      // SU_UPD_DAT
    int del_tkbt_f = 0;          // DEL_TKBT_F
    int del_vote_f = 0;          // DEL_VOTE_F
    int del_odds_f = 0;          // DEL_ODDS_F
    int del_rodds_f = 0;         // DEL_RODDS_F
    int del_news_f = 0;          // DEL_NEWS_F
    int bfr_odds_upd_f = 0;      // BFR_ODDS_UPD_F
    int bfr_odds_min = 0;        // BFR_ODDS_MIN
    // [GEN]
    int start_cnt = 0; // START_CNT
    int start_f = 0;   // START_F
    int log_f = 0;     // LOG_F
    // [FB]
    std::string fb_inst_dir; // INST_DIR, ends in '/'
    std::string fb_user;     // USER
    std::string fb_pswd;     // PSWD, in clear in memory only; never log or show it
    // The stored PSWD could not be opened (another user's or a replaced key file): fb_pswd
    // is empty so the login fails, and the writer leaves the stored value as it is.
    bool fb_pswd_bad = false;
    // The file held PSWD in clear (typed by hand, an earlier version): the shutdown protects it.
    bool fb_pswd_plain = false;
    // [BKUP]
    std::string bkup_dir; // DIR, ends in '/'
    int bkup_num = 0;     // NUM
    int bkup_cnt = 0;     // CNT
    int bkup_quit_f = 0;  // QUIT_F
    int bkup_prod_f = 0;  // PROD_F
    std::string bkup_tm;     // TM
    std::string bkup_day;    // DAY
    std::string bkup_option; // OPTION
    // [SQL]
    int history_num = 0; // HISTORY_NUM
    int history_cnt = 0; // HISTORY_CNT
    int sql_left = 0, sql_top = 0, sql_width = 0, sql_height = 0;
    // [MNT], [DBSTAT], [LOG]
    int mnt_left = 0, mnt_top = 0, mnt_width = 0, mnt_height = 0;
    int dbstat_left = 0, dbstat_top = 0, dbstat_width = 0, dbstat_height = 0;
    int log_left = 0, log_top = 0, log_width = 0, log_height = 0;
    // [WINDOW]: the main window's bounds; read for the window, written from its current bounds
    int win_left = 0, win_top = 0, win_width = 0, win_height = 0;
    // [QUIT]
    int quit_cnfm_f = 0; // CNFM_F

    // Set by load_settings: the shutdown writes back only settings that were read.
    bool settings_loaded = false;
};

// The program's settings. The UI thread and the update thread both change members
// (setup_f is cleared by the thread), so every write and every read from another thread
// than the writer's goes through g_set_mtx.
extern TSettings g_set;
extern std::mutex g_set_mtx;

// A copy taken under the lock, e.g. at the start of each update pass.
TSettings settings_snapshot();

// Runs f on g_set under the lock.
template <class F>
void settings_edit(F&& f)
{
    std::lock_guard<std::mutex> lk(g_set_mtx);
    f(g_set);
}
