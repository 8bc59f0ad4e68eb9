#pragma once
#include "support/samplefeed.h"

#include "common/fbdb.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <map>
#include <string>

// Sends sig to a process only while it runs: a process id of 0 would signal the test's own process
// group, ctest and all.
void signal_process(QProcess& p, int sig);

// Rows per table of every table TBMNG lists, in the database the parameters name.
std::map<std::string, long> table_row_counts(const fb::ConnParams& p);

// A program folder of its own for running QMARK as a process: the built program, its site file and
// engine folder, a fresh database, Log/, the sample feed as JVLink/, and a settings file.
class AppFolder {
public:
    AppFolder();
    bool ok() const { return ok_; }
    QString path() const { return tmp_.path(); }
    QString file(const QString& rel) const { return tmp_.filePath(rel); }
    std::string db() const { return file("DB/QMDB.FDB").toStdString(); }

    // Writes QMARK.INI for an unattended data set-up of the whole sample feed, plus extra lines.
    void write_setup_ini(const std::string& extra_db = "", const std::string& extra_gen = "");
    void write_ini(const std::string& text);
    // Replaces the sample feed of JVLink/ by one made with these options; returns its record count.
    long write_feed(const SampleFeedOptions& o);
    // Adds lines to the [Test] section of JVLink/jvlink.ini (the stand-in's faults).
    void add_jvlink_test(const std::string& lines);
    std::string read_file(const QString& rel) const;

    // Starts QMARK; the environment has its own runtime folder (the single-instance lock) and
    // answers every box on standard error; edit changes it further.
    void start(QProcess& p, const std::function<void(QProcessEnvironment&)>& edit = {}) const;
    // Runs QMARK until it ends by itself; false on a time-out (the process is then killed).
    bool run(int timeout_ms, int* exit_code = nullptr, std::string* err = nullptr) const;

    // Rows per table of every table TBMNG lists.
    std::map<std::string, long> row_counts() const;
    // Every row of a table as text, in key order.
    std::string dump(const std::string& table) const;

private:
    QTemporaryDir tmp_;
    bool ok_ = false;
};
