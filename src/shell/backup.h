#pragma once
// Backup and restore of the database: generation files, the two runners that show the work in the
// notification icon, the scheduled backup, the backup at exit and the two menu commands.
#include <functional>
#include <string>

class QFileDialog;

// The engine's backup tool: fb_inst_dir + "bin/gbak" when that exists, else gbak on the PATH.
std::string gbak_path();

// Advances bkup_cnt (back to 1 past bkup_num, or from a count below 1) and returns its generation
// file: bkup_dir + "QMDB" + count + ".FBK".
std::string next_bkup_file();

// Icon 6 (7) with its tip while gbak backs up (restores); 0 done, -1 failed, -9 (backup) too little
// room. Refused with -1 while another backup or restore runs.
int backup_db(const std::string& file);
int restore_db(const std::string& file);

// A backup or restore is running (its wait handles events, so commands and ticks can come meanwhile).
bool backup_running();

// The scheduled test of the main timer: backs up into the next generation when the weekday item
// ("MON,") is in bkup_day and bkup_tm is the current "HHNN"; then tick_cnt = -30, else 0.
// Returns whether it backed up.
bool backup_test(int& tick_cnt);

// The backup at exit, for the shutdown: -1 while a backup or restore runs (ask again at the next
// tick), else 0 after the backup into the next generation when bkup_quit_f is 1.
int backup_at_exit();

// Asks for a file starting in a folder; empty when the user cancels.
using FileChooser = std::function<std::string(const std::string& dir)>;
std::string choose_file(QFileDialog* dialog, const std::string& dir);

// The menu commands "バックアップ" (with sd_bkup) and "リストア" (with od_bkup).
void cmd_backup(const FileChooser& choose);
void cmd_restore(const FileChooser& choose);
void cmd_backup(QFileDialog* sd_bkup);
void cmd_restore(QFileDialog* od_bkup);
