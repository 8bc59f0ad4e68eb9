#pragma once
// A temporary ODBC configuration, through unixODBC's own environment variables, so that no test ever
// reads or writes the machine's real ODBC files. unixODBC keeps the system folder it first resolved for
// the rest of the process, so the folder is made once per test program; each test starts it afresh.
#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>
#include <map>
#include <string>

// The name the program registers its data source with, standing in here for the Firebird driver.
extern const char* const fb_driver_name;

class OdbcFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The system folder (odbcinst.ini and the system odbc.ini), the user file, the home folder.
    static QString sys_dir();
    static QString sys_ini();
    static QString user_ini();
    static QString home_dir();
    // The SQLite ODBC driver Debian ships (libsqliteodbc), "" when it is not installed.
    static std::string sqlite_driver_lib();

    // Both data-source files gone and the drivers back to default_drivers() (SetUp does this).
    void reset_files();
    // odbcinst.ini replaced by this text.
    void write_drivers(const std::string& text);
    // The drivers of a fresh test: the Firebird driver's name over the SQLite library (no set-up
    // library of its own) and the SQLite driver under its own name.
    std::string default_drivers() const;

    static QByteArray file_bytes(const QString& path); // "<missing>" when there is no file
    static void put_file(const QString& path, const QByteArray& bytes);
    // The keys of one section of an INI file (names as written), empty when the section is missing.
    static std::map<std::string, std::string> section(const QString& path, const std::string& name);
    static bool has_section(const QString& path, const std::string& name);

private:
    QByteArray saved_home_;
    bool had_home_ = false;
};
