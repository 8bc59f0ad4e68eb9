#include "common/gbak.h"

#include "common/fbdb.h"
#include "common/msgbox.h"
#include "common/wait.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const msg_no_room = "バックアップ先のディスク容量が不足しています。";
const char* const msg_no_folder = "バックアップ先のフォルダがありません。\n";
const char* const msg_bkup_failed = "バックアップに失敗しました。(エラーコード:";
const char* const msg_rest_failed = "リストアに失敗しました。(エラーコード:";

std::mutex fs_mtx;
FreeSpaceFn free_space_fn;

int64_t free_space(const std::string& dir)
{
    FreeSpaceFn f;
    {
        std::lock_guard<std::mutex> lk(fs_mtx);
        f = free_space_fn;
    }
    if (f)
        return f(dir);
    QString d = QString::fromStdString(dir);
    if (!QFileInfo(d).isDir())
        return -1;
    QStorageInfo si(d);
    if (!si.isValid() || !si.isReady())
        return -1;
    return si.bytesAvailable();
}

// "host:/path", "host/port:/path" or "inet://host/path" names a database on a server, not a file of
// this machine: the part before the first ':' is a host (with its port), never a path of its own.
bool is_remote(const std::string& p)
{
    size_t c = p.find(':');
    if (c == std::string::npos || c < 2 || p[0] == '/' || p[0] == '.' || p[0] == '-')
        return false;
    const std::string host = p.substr(0, c);
    return host.find('\\') == std::string::npos && std::count(host.begin(), host.end(), '/') <= 1;
}

// Absolute, so that no file name can be read as one of gbak's switches.
std::string local_abs(const std::string& p)
{
    return QFileInfo(QString::fromStdString(p)).absoluteFilePath().toStdString();
}

// A new empty file beside path, readable by its owner only (a backup holds the whole database).
std::string temp_beside(const std::string& path, int& err)
{
    for (int n = 0; n < 1000; ++n) {
        std::string t = path + "." + std::to_string(::getpid()) + "-" + std::to_string(n) + ".tmp";
        int fd = ::open(t.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return t;
        }
        if (errno != EEXIST) {
            err = errno;
            return std::string();
        }
    }
    err = EEXIST;
    return std::string();
}

// A name beside the database that no file has yet: gbak -C refuses an existing file.
std::string copy_name(const std::string& db, bool remote)
{
    for (int n = 0;; ++n) {
        std::string c = db + ".restore-" + std::to_string(::getpid()) + "-" + std::to_string(n);
        if (remote || ::access(c.c_str(), F_OK) != 0)
            return c;
    }
}

void drop_copy(const std::string& copy, bool remote, const std::string& user, const std::string& pswd)
{
    if (!remote) {
        ::unlink(copy.c_str());
        return;
    }
    try {
        fb::Connection c;
        c.attach({ copy, user, pswd });
        ISC_STATUS_ARRAY st;
        isc_drop_database(st, c.handle());
    } catch (const fb::DbError&) {
        // nothing was created, or nothing can be done from here
    }
}

// Runs in the child between fork and exec: no descriptor of the engine (database, lock files) may
// reach gbak. Marked close-on-exec rather than closed, so QProcess still learns of a failed exec.
void cloexec_from_3()
{
#ifdef CLOSE_RANGE_CLOEXEC
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
#endif
    long max = ::sysconf(_SC_OPEN_MAX);
    if (max < 0 || max > 65536)
        max = 65536;
    for (int fd = 3; fd < max; ++fd) {
        int fl = ::fcntl(fd, F_GETFD);
        if (fl >= 0 && !(fl & FD_CLOEXEC))
            ::fcntl(fd, F_SETFD, fl | FD_CLOEXEC);
    }
}

void set_env(QProcessEnvironment& env, const char* name, const std::string& value)
{
    if (value.empty())
        env.remove(QString::fromLatin1(name));
    else
        env.insert(QString::fromLatin1(name), QString::fromStdString(value));
}

enum class Outcome { done, no_start, failed };

// One gbak run. code is errno when it did not start, else gbak's exit code. With pump the caller's
// events are handled in 100 ms steps while gbak runs; without, the thread just waits.
Outcome run_gbak(const std::string& gbak, const QStringList& args, const std::string& user, const std::string& pswd,
    bool pump, int& code)
{
    QString prog = QString::fromStdString(gbak);
    if (!prog.contains(QLatin1Char('/')))
        prog = QStandardPaths::findExecutable(prog);
    if (prog.isEmpty()) {
        code = ENOENT;
        return Outcome::no_start;
    }
    if (::access(prog.toLocal8Bit().constData(), X_OK) != 0) {
        code = errno;
        return Outcome::no_start;
    }

    QProcess p;
    // The configuration the program's own client uses (FIREBIRD) comes with the environment.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    set_env(env, "ISC_USER", user);
    set_env(env, "ISC_PASSWORD", pswd);
    p.setProcessEnvironment(env);
    p.setProgram(prog);
    p.setArguments(args);
    // gbak asks on its input for another volume when a backup file is damaged: it must read an end.
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.setChildProcessModifier(cloexec_from_3);
    p.start();
    if (!p.waitForStarted(-1)) {
        code = ENOEXEC;
        return Outcome::no_start;
    }
    if (pump) {
        while (p.state() != QProcess::NotRunning && !p.waitForFinished(0))
            wait_ms(100);
    } else {
        p.waitForFinished(-1);
    }
    code = p.exitCode();
    if (p.exitStatus() != QProcess::NormalExit)
        return Outcome::failed;
    return code == 0 ? Outcome::done : Outcome::failed;
}

void show_failure(const char* head, int code)
{
    msg_box(std::string(head) + std::to_string(code) + ")");
}

} // namespace

void set_free_space_source(FreeSpaceFn f)
{
    std::lock_guard<std::mutex> lk(fs_mtx);
    free_space_fn = std::move(f);
}

int gbak_backup(const std::string& gbak, const std::string& user, const std::string& pswd, const std::string& db_file,
    const std::string& bkup_file, const std::string& option)
{
    const bool remote = is_remote(db_file);
    const std::string db = remote ? db_file : local_abs(db_file);
    const QFileInfo target(QString::fromStdString(bkup_file));

    // A missing folder is not a full disk: named as such, and gbak is not started.
    if (!QFileInfo(target.absolutePath()).isDir()) {
        msg_box(msg_no_folder + target.absolutePath().toStdString());
        return -1;
    }

    // Room for the whole database (64-bit sizes). A server's database, or one that cannot be found,
    // counts as empty: gbak then reports what is wrong with it.
    int64_t need = 0;
    if (!remote) {
        QFileInfo dbi(QString::fromStdString(db));
        if (dbi.exists())
            need = dbi.size();
    }
    int64_t avail = free_space(target.absolutePath().toStdString());
    if (avail < 0 || avail < need) {
        msg_box(msg_no_room);
        return -9;
    }

    int code = 0;
    const std::string final_name = target.absoluteFilePath().toStdString();
    const std::string tmp = temp_beside(final_name, code);
    if (tmp.empty()) {
        show_failure(msg_bkup_failed, code);
        return -1;
    }
    QStringList args { QStringLiteral("-B") };
    args += QProcess::splitCommand(QString::fromStdString(option));
    args << QString::fromStdString(db) << QString::fromStdString(tmp);
    Outcome o = run_gbak(gbak, args, user, pswd, true, code);
    if (o == Outcome::done && ::rename(tmp.c_str(), final_name.c_str()) != 0) {
        code = errno;
        o = Outcome::failed;
    }
    if (o != Outcome::done) {
        ::unlink(tmp.c_str());
        show_failure(msg_bkup_failed, code);
        return -1;
    }
    return 0;
}

int gbak_restore(const std::string& gbak, const std::string& user, const std::string& pswd,
    const std::string& bkup_file, const std::string& db_file)
{
    const bool remote = is_remote(db_file);
    const std::string db = remote ? db_file : local_abs(db_file);
    const QString bk = QString::fromStdString(local_abs(bkup_file));
    const std::string copy = copy_name(db, remote);
    int code = 0;

    // First into a new file: a damaged backup fails here, before the database is touched.
    Outcome o = run_gbak(gbak, { QStringLiteral("-C"), bk, QString::fromStdString(copy) }, user, pswd, false, code);
    if (o != Outcome::done) {
        drop_copy(copy, remote, user, pswd);
        show_failure(msg_rest_failed, code);
        return -1;
    }

    // Held open, the database file keeps its inode number to itself, so a replace that was refused
    // (another attachment holds the database) is told from one that had already removed it.
    struct stat before { };
    int fd = remote ? -1 : ::open(db.c_str(), O_RDONLY | O_CLOEXEC);
    const bool had_db = fd >= 0 && ::fstat(fd, &before) == 0;
    o = run_gbak(gbak, { QStringLiteral("-REP"), bk, QString::fromStdString(db) }, user, pswd, false, code);
    bool untouched = false;
    if (o != Outcome::done && had_db) {
        struct stat now { };
        untouched = ::stat(db.c_str(), &now) == 0 && now.st_dev == before.st_dev && now.st_ino == before.st_ino;
    }
    if (fd >= 0)
        ::close(fd);

    if (o == Outcome::done) {
        drop_copy(copy, remote, user, pswd);
        return 0;
    }
    if (untouched) {
        drop_copy(copy, remote, user, pswd);
        show_failure(msg_rest_failed, code);
        return -1;
    }
    if (remote) {
        // The server's file cannot be renamed from here; the restored copy stays for the administrator.
        show_failure(msg_rest_failed, code);
        return -1;
    }
    // The replace removed the database and then failed: the copy restored above takes its place.
    if (::rename(copy.c_str(), db.c_str()) == 0)
        return 0;
    show_failure(msg_rest_failed, errno);
    return -1;
}
