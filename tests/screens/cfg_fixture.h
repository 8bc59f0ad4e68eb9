/*
 * Moves the process-wide state that the settings dialogs use into one test's temporary folder: the
 * program folder, the config folder, the shared settings and the message boxes. A test calls
 * set_up first, writes a settings file or leaves it out, calls load to bring the file into the
 * shared settings, then drives a dialog and compares the file, the settings and the recorded
 * boxes. tear_down must follow, because the presenter installed here refers to the object. The two
 * functions at the end translate between check marks in a list and row numbers.
 */
#pragma once
// The settings dialogs on a temporary program folder: its own settings file, a password key file
// under a temporary config folder, message boxes recorded.
#include "common/appdir.h"
#include "common/appstate.h"
#include "common/inifile.h"
#include "common/msgbox.h"
#include "common/secret.h"
#include "common/settings.h"
#include "common/settings_io.h"

#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CfgEnv {
public:
    void set_up(const std::string& dir)
    {
        root = dir + "/";
        set_prog_dir(root);
        const char* x = std::getenv("XDG_CONFIG_HOME");
        // Copied before setenv runs, which may invalidate the pointer from getenv; nullopt keeps
        // "was not set" apart from "set to an empty text".
        saved_xdg = x ? std::optional<std::string>(x) : std::nullopt;
        setenv("XDG_CONFIG_HOME", (root + "config").c_str(), 1);
        saved_run_stat = run_stat;
        // The lambda holds this, so the object has to live until tear_down removes the presenter;
        // the lock lets a box be raised from a thread other than the test's.
        set_msg_presenter([this](const std::string& t, MsgKind) {
            std::lock_guard<std::mutex> lk(mtx);
            box_texts.push_back(t);
            return 1;
        });
        settings_edit([](TSettings& s) { s = TSettings{}; });
    }
    void tear_down()
    {
        set_msg_presenter(nullptr);
        settings_edit([](TSettings& s) { s = TSettings{}; });
        run_stat = saved_run_stat;
        if (saved_xdg)
            setenv("XDG_CONFIG_HOME", saved_xdg->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }

    std::string ini() const { return settings_file_path(); }
    // The site values stand in for keys the file lacks: with no file, FB USER loads as SYSDBA.
    TSettingsEnv env() const
    {
        TSite site;
        site.fb_inst_dir = "/usr/";
        site.fb_user = "SYSDBA";
        site.fb_pswd = "site-default-pw";
        return TSettingsEnv{root, site, pswd_key_file()};
    }
    void write_ini(const std::string& text) const
    {
        QFile f(QString::fromStdString(ini()));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(text.data(), (qint64)text.size());
    }
    // The marker tells a file that cannot be opened from one that is empty.
    QByteArray ini_bytes() const
    {
        QFile f(QString::fromStdString(ini()));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // What the main initialisation does: the whole file into the settings.
    void load() const
    {
        TSettings s = load_settings(ini(), env());
        settings_edit([&](TSettings& g) { g = s; });
    }
    std::optional<std::string> key(const char* sec, const char* k) const { return TIniFile(ini()).read(sec, k); }

    // Returns a copy made under the lock, so the caller can compare it while another thread adds a
    // box.
    std::vector<std::string> boxes()
    {
        std::lock_guard<std::mutex> lk(mtx);
        return box_texts;
    }
    void clear_boxes()
    {
        std::lock_guard<std::mutex> lk(mtx);
        box_texts.clear();
    }

    std::string root;

private:
    std::mutex mtx;
    std::vector<std::string> box_texts;
    std::optional<std::string> saved_xdg;
    int saved_run_stat = 1;
};

// Checks the items at the given rows of a box (and unchecks the rest), in the order given.
inline void check_rows(QListWidget* clb, const std::vector<int>& rows)
{
    for (int i = 0; i < clb->count(); ++i)
        clb->item(i)->setCheckState(Qt::Unchecked);
    // Rows must lie below count(), since item() returns null for others.
    for (int r : rows)
        clb->item(r)->setCheckState(Qt::Checked);
}

// Rows come back ascending whatever the order of checking: after check_rows with {19, 2, 12} this
// gives {2, 12, 19}.
inline std::vector<int> checked_rows(const QListWidget* clb)
{
    std::vector<int> out;
    for (int i = 0; i < clb->count(); ++i)
        if (clb->item(i)->checkState() == Qt::Checked)
            out.push_back(i);
    return out;
}
