/*
 * Gives each test its own copy of a ready-made database, because running the schema for every test
 * would be slow. make_test_db asks cached_db for the shared master file, which is built by
 * scripts/create-db when no file of the current name exists, and copies it into the test's folder.
 * Threads of one process are kept apart by a mutex, separate processes by temporary names and an
 * atomic publish step. run_isql works on such a copy from outside, through a child process.
 */
#include "support/dbfixture.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <mutex>
#include <stdexcept>

#include <unistd.h>

namespace {

const QString source_dir = QStringLiteral(QMARK_SOURCE_DIR);

QString isql_path()
{
    QString p = QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
    return p.isEmpty() ? QStringLiteral("/usr/bin/isql-fb") : p;
}

QProcessEnvironment engine_env()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // insert replaces an inherited FIREBIRD, so isql uses the test engine whatever the caller's
    // environment says.
    env.insert(QStringLiteral("FIREBIRD"), QString::fromStdString(test_engine_dir()));
    return env;
}

QByteArray read_all(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("make_test_db: cannot read " + path.toStdString());
    return f.readAll();
}

// The cached database is named by a hash of what makes it, so a changed schema is built afresh.
QString cache_name()
{
    // The three files are hashed one after the other, so an edit to any of them changes the name.
    // Other inputs, such as the engine's configuration, do not: after changing those, the cached
    // file has to be deleted by hand.
    QCryptographicHash h(QCryptographicHash::Sha1);
    for (const char* f : { "/db/schema.sql", "/db/seed.sql", "/scripts/create-db" })
        h.addData(read_all(source_dir + QLatin1String(f)));
    return QStringLiteral("QMDB-") + QString::fromLatin1(h.result().toHex().left(16)) + QStringLiteral(".FDB");
}

// Test programs run as many processes (one per test under CTest, several at once), so the cache lives
// in the build folder and is published by a rename that only one of them wins.
QString cached_db()
{
    static std::mutex mu;
    static QString path;
    std::lock_guard<std::mutex> lock(mu);
    // The remembered path is checked again on each call, since a process with a different schema
    // may have removed the file as an old one.
    if (!path.isEmpty() && QFileInfo::exists(path))
        return path;
    QDir cache(QStringLiteral(QMARK_BIN_DIR) + QStringLiteral("/../testdb-cache"));
    if (!QDir().mkpath(cache.absolutePath()))
        throw std::runtime_error("make_test_db: cannot make " + cache.path().toStdString());
    const QString name = cache_name();
    const QString target = cache.absoluteFilePath(name);
    if (!QFileInfo::exists(target)) {
        // The process id keeps parallel builds in separate files. A file already there under this
        // name can only be left over from an earlier process with the same id, so it is removed.
        const QString tmp
            = cache.absoluteFilePath(QStringLiteral("build-%1-%2").arg(QCoreApplication::applicationPid()).arg(name));
        QFile::remove(tmp);
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("bash"),
            { source_dir + QStringLiteral("/scripts/create-db"), QStringLiteral(QMARK_BIN_DIR), tmp });
        // The script's output and errors are merged and go into the exception, which is the only
        // place they are shown.
        if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            const std::string out = p.readAll().toStdString();
            QFile::remove(tmp);
            throw std::runtime_error("make_test_db: scripts/create-db failed:\n" + out);
        }
        // A hard link fails when another process published first; its file is the same.
        if (::link(QFile::encodeName(tmp).constData(), QFile::encodeName(target).constData()) != 0
            && !QFileInfo::exists(target)) {
            QFile::remove(tmp);
            throw std::runtime_error("make_test_db: cannot publish " + target.toStdString());
        }
        // After a successful link the data lives on under the target name; only the temporary name
        // goes away.
        QFile::remove(tmp);
        // Only the process that has just built a file clears out other versions. The pattern does
        // not match names starting with "build-", so builds still running elsewhere are left
        // alone.
        for (const QString& old : cache.entryList({ QStringLiteral("QMDB-*.FDB") }, QDir::Files))
            if (old != name)
                QFile::remove(cache.absoluteFilePath(old));
    }
    path = target;
    return path;
}

} // namespace

std::string test_engine_dir()
{
    return QMARK_BIN_DIR "/engine";
}

fb::ConnParams test_db_params(const std::string& path)
{
    return fb::ConnParams { path, "SYSDBA", "" };
}

std::string make_test_db(const std::string& dir)
{
    // The engine folder is set before the caller can attach to the new database.
    fb::engine_env_init(test_engine_dir());
    const QString src = cached_db();
    QDir d(QString::fromStdString(dir));
    if (!QDir().mkpath(d.absolutePath()))
        throw std::runtime_error("make_test_db: cannot make " + dir);
    const QString dst = d.absoluteFilePath(QStringLiteral("QMDB.FDB"));
    // QFile::copy refuses to overwrite, so an earlier database must go first.
    QFile::remove(dst);
    if (!QFile::copy(src, dst))
        throw std::runtime_error("make_test_db: cannot copy the database to " + dst.toStdString());
    // The copy takes over the permissions of the cached file; setting them here makes it writable
    // whatever those were.
    QFile(dst).setPermissions(
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::WriteGroup);
    return dst.toStdString();
}

int run_isql(const std::string& db, const std::string& sql, std::string* out)
{
    QProcess p;
    p.setProcessEnvironment(engine_env());
    p.setProcessChannelMode(QProcess::MergedChannels);
    // With -b isql stops at the first failing statement and reports it in its exit code, so later
    // statements do not hide an error.
    p.start(isql_path(),
        { QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-ch"), QStringLiteral("UTF8"),
            QString::fromStdString(db) });
    if (!p.waitForStarted(10000)) {
        if (out)
            *out = "isql-fb did not start";
        return -1;
    }
    p.write(QByteArray::fromStdString(sql));
    // End of input is what makes isql finish; with the channel left open it would wait for more
    // until the time-out.
    p.closeWriteChannel();
    const bool done = p.waitForFinished(120000);
    if (out)
        *out = p.readAll().toStdString();
    // -1 stands for no start, a time-out or a crash, so it can be told from isql's own exit codes.
    // On a time-out *out holds what had arrived by then.
    if (!done || p.exitStatus() != QProcess::NormalExit)
        return -1;
    return p.exitCode();
}
