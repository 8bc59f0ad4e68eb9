#pragma once
#include "common/settings.h"
#include "common/site.h"

#include <string>

// What the defaults and the password depend on besides the file itself.
struct TSettingsEnv {
    std::string app_dir;  // the program folder, ending in '/': base of the QMDB and DIR defaults
    TSite site;           // installation defaults: engine folder, user, password
    std::string key_file; // the password key file
};

// prog_dir(), site_cfg() and pswd_key_file().
TSettingsEnv default_settings_env();

// The program's own file name with the extension ".INI" in prog_dir() (QMARK.INI for QMARK).
std::string settings_file_path();

// Reads every key with its default; the default applies only to an absent key, a number
// whose text is not a number reads 0. A missing file gives every default. Throws TIniError
// when the file exists but cannot be read (also a folder or a FIFO of that name). The result
// has settings_loaded set.
TSettings load_settings(const std::string& ini_path, const TSettingsEnv& env);
// Every default, as for a missing file (settings_loaded set).
TSettings default_settings(const TSettingsEnv& env);

// The settings dialog's OK: its 26 keys in their order, PSWD protected (a value that could
// not be opened at load is left as stored). Every other line of the file is kept.
// Throws TIniError or TSecretError; the file is then unchanged.
void write_dialog_settings(const std::string& ini_path, const TSettings& s, const std::string& key_file);

// The shutdown's 26 keys, [WINDOW] from s.win_*, and PSWD protected when the file held it in clear
// and still does (an absent or protected value is left as it is). Writes nothing when s was never
// loaded. Throws TIniError; the file is then unchanged.
void write_shutdown_settings(const std::string& ini_path, const TSettings& s, const std::string& key_file);
