/*
 * Runs a Firebird server of its own for the tests, with configuration, lock files, databases and
 * passwords in a temporary folder. The constructor lays out the folders, makes the security
 * database through the embedded engine and only then starts the server, trying another port if
 * that fails. Success is recorded in ok_ and the reason for a failure in why_, so neither step
 * throws to report one. Clients reach the server through db_path and client_env, which carry the
 * current port and login. One shared instance is made on first use and lives until
 * stop_private_server.
 */
#include "fbserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <csignal>
#include <memory>
#include <sys/prctl.h>

namespace {

const char* const server_bin = "/usr/sbin/firebird"; // Debian's firebird3.0-server

// After a reset the next use builds a new server, with a new folder, new passwords and a new port.
std::unique_ptr<PrivateServer> shared_server;

// A port nobody listens on just now.
int free_port()
{
    // Port 0 lets the system choose. The socket closes on return, so the number is free but not
    // reserved; 0 means that listening failed.
    QTcpServer s;
    if (!s.listen(QHostAddress::LocalHost, 0))
        return 0;
    return s.serverPort();
}

std::string random_password()
{
    // Letters and digits only, so a password can stand between single quotes in SQL without
    // escaping. The characters easily misread (I, O, l, 0, 1) are left out.
    static const char chars[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    std::string p;
    // bounded excludes its upper limit, and the 1 taken off sizeof keeps the string's closing zero
    // byte out of the draw.
    for (int i = 0; i < 16; ++i)
        p += chars[QRandomGenerator::system()->bounded((int)sizeof chars - 1)];
    return p;
}

// Runs a program to its end with input on its standard input; exit code (-1: did not start or end),
// standard output and error together in *out.
int run(const QString& prog, const QStringList& args, const QProcessEnvironment& env, const std::string& input,
    std::string* out = nullptr, int timeout_ms = 120000)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(prog, args);
    if (!p.waitForStarted(10000))
        return -1;
    p.write(input.data(), (qint64)input.size());
    // Ends the program's input; isql reads statements until then and would otherwise wait for
    // more.
    p.closeWriteChannel();
    bool done = p.waitForFinished(timeout_ms);
    if (!done) {
        p.kill();
        p.waitForFinished(5000);
    }
    // Filled after a failure or timeout too, so callers can put the output into their error text.
    // If the program never started, *out keeps its old value.
    if (out)
        *out = p.readAll().toStdString();
    return done && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// The server gets SIGKILL should the test program die without stopping it.
void die_with_parent()
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
}

} // namespace

PrivateServer::PrivateServer()
{
    // Checked first, so that a machine without the server gets a clear reason at once.
    if (!QFileInfo(QString::fromLatin1(server_bin)).isExecutable()) {
        why_ = std::string("no Firebird server (") + server_bin + "; Debian package firebird3.0-server)";
        return;
    }
    if (!root_.isValid()) {
        why_ = "no temporary folder";
        return;
    }
    std::string err;
    if (!prepare(err)) {
        why_ = err;
        return;
    }
    // A port found free can be taken before the server binds it: then again with another.
    for (int attempt = 0; attempt < 3 && !ok_; ++attempt)
        ok_ = start();
}

PrivateServer::~PrivateServer()
{
    // Ends the server before the members go, among them root_ with the files it has open.
    stop();
}

std::string PrivateServer::data_dir() const
{
    return root_.filePath("data").toStdString();
}

std::string PrivateServer::db_path(const std::string& name) const
{
    return "127.0.0.1/" + std::to_string(port_) + ":" + data_dir() + "/" + name;
}

QProcessEnvironment PrivateServer::client_env(const Login& login) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Clients use the engine folder of the build, not the server's conf. The lock and temporary
    // folders are removed from the environment for the same reason: inherited values would tie the
    // client to another setup.
    env.insert("FIREBIRD", QString(QMARK_BIN_DIR) + "/engine");
    env.remove("FIREBIRD_LOCK");
    env.remove("FIREBIRD_TMP");
    env.insert("ISC_USER", QString::fromStdString(login.user));
    // Without a password the variable is removed, so one inherited from the caller's environment
    // cannot be sent in its place.
    if (login.pswd.empty())
        env.remove("ISC_PASSWORD");
    else
        env.insert("ISC_PASSWORD", QString::fromStdString(login.pswd));
    return env;
}

std::string PrivateServer::create_db(const std::string& name, const Login& login) const
{
    std::string out;
    int rc = run("bash",
        { QString(QMARK_SOURCE_DIR) + "/scripts/create-db", QMARK_BIN_DIR, QString::fromStdString(db_path(name)) },
        client_env(login), "", &out);
    // An empty string means success; otherwise the text holds the exit code and the script's
    // output.
    return rc == 0 ? std::string() : "create-db ended with " + std::to_string(rc) + ":\n" + out;
}

int PrivateServer::isql(const std::string& db, const std::string& sql, const Login& login, std::string* out) const
{
    return run("isql-fb", { "-q", QString::fromStdString(db) }, client_env(login), sql, out);
}

bool PrivateServer::prepare(std::string& err)
{
    QDir r(root_.path());
    for (const char* d : { "conf", "lock", "tmp", "data" })
        r.mkpath(d);
    const QString conf = r.filePath("conf");
    std::string out;
    if (run("bash", { QString(QMARK_SOURCE_DIR) + "/scripts/make-engine-dir", conf },
            QProcessEnvironment::systemEnvironment(), "", &out)
        != 0) {
        err = "make-engine-dir failed: " + out;
        return false;
    }

    // Needed before any isql call below: the embedded engine reads from this file where the
    // security database is. The port written here is replaced when start writes the file again.
    if (!write_conf()) {
        err = why_;
        return false;
    }
    env_ = QProcessEnvironment::systemEnvironment();
    env_.insert("FIREBIRD", conf);
    env_.insert("FIREBIRD_LOCK", r.filePath("lock"));
    env_.insert("FIREBIRD_TMP", r.filePath("tmp"));
    // The embedded isql calls name their user themselves or need none, so an inherited login must
    // not get in.
    env_.remove("ISC_USER");
    env_.remove("ISC_PASSWORD");

    // The security database, made and given its users through the embedded engine before the server
    // runs; the passwords are made for this run only.
    const std::string sec = (conf + "/security3.fdb").toStdString();
    admin_ = { "SYSDBA", random_password() };
    user_ = { "QMUSER", random_password() };
    if (run("isql-fb", { "-q" }, env_, "CREATE DATABASE '" + sec + "';\n", &out) != 0) {
        err = "cannot make the security database: " + out;
        return false;
    }
    // The path has no host part, so isql opens the file through the embedded engine, where naming
    // SYSDBA is enough before any password exists.
    if (run("isql-fb", { "-q", "-user", "SYSDBA", QString::fromStdString(sec) }, env_,
            "CREATE OR ALTER USER SYSDBA PASSWORD '" + admin_.pswd
                + "' USING PLUGIN Srp;\n"
                  "CREATE USER "
                + user_.user + " PASSWORD '" + user_.pswd
                + "' USING PLUGIN Srp;\nCOMMIT;\n"
                  // to make its databases, and the new file a restore begins with
                  "GRANT CREATE DATABASE TO USER "
                + user_.user + ";\nCOMMIT;\n",
            &out)
        != 0) {
        err = "cannot set the passwords: " + out;
        return false;
    }
    return true;
}

bool PrivateServer::write_conf()
{
    // A new port on every call, which is what makes a repeated start worth trying. db_path uses it
    // from here on.
    port_ = free_port();
    if (port_ == 0) {
        why_ = "no free port on 127.0.0.1";
        return false;
    }
    // conf is in DatabaseAccess next to the data folder because the security database lies there.
    const QString conf = root_.filePath("conf");
    // Its own security database (also for the users made before it starts), and no file outside its
    // own folders.
    const std::string text = "RemoteServicePort = " + std::to_string(port_)
        + "\nRemoteBindAddress = 127.0.0.1\n"
          "ServerMode = Super\n"
          "SecurityDatabase = "
        + (conf + "/security3.fdb").toStdString()
        + "\nAuthServer = Srp\nUserManager = Srp\nUdfAccess = None\n"
          "DatabaseAccess = Restrict "
        + data_dir() + ";" + conf.toStdString() + "\n";
    QFile f(conf + "/firebird.conf");
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || f.write(text.data(), (qint64)text.size()) != (qint64)text.size()) {
        why_ = "cannot write firebird.conf";
        return false;
    }
    return true;
}

bool PrivateServer::start()
{
    // Rewrites the configuration with a fresh port; folders, users and passwords from prepare stay
    // as they are.
    if (!write_conf())
        return false;
    proc_.setProcessEnvironment(env_);
    proc_.setStandardInputFile(QProcess::nullDevice());
    proc_.setStandardOutputFile(root_.filePath("server.out"));
    // Both streams share one file. Output truncates it at each start and errors append, so after a
    // failure it holds this attempt only.
    proc_.setStandardErrorFile(root_.filePath("server.out"), QIODevice::Append);
    // Runs in the child between fork and exec. The kernel ties the signal to the thread that
    // started the child, so that thread has to live as long as the server is needed.
    proc_.setChildProcessModifier(die_with_parent);
    proc_.start(QString::fromLatin1(server_bin), {});
    if (!proc_.waitForStarted(10000)) {
        why_ = "the server did not start: " + proc_.errorString().toStdString();
        return false;
    }

    // Ready when it listens and is ours: a database it makes through the port appears in our folder.
    const std::string probe = "probe.fdb";
    const QString probe_file = QString::fromStdString(data_dir() + "/" + probe);
    // The object learns of the server's end only when asked.
    auto alive = [this] {
        if (proc_.state() != QProcess::NotRunning)
            proc_.waitForFinished(0);
        return proc_.state() == QProcess::Running;
    };
    // Up to 200 rounds with a 100 ms pause after each failed connect, so about 20 seconds at
    // least; the loop ends early if the server exits.
    for (int i = 0; i < 200 && alive(); ++i) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, (quint16)port_);
        if (!s.waitForConnected(100)) {
            QThread::msleep(100);
            continue;
        }
        s.abort();
        std::string out;
        // A file left from before would make the check below succeed without this server having
        // made it.
        QFile::remove(probe_file);
        int rc
            = run("isql-fb", { "-q" }, client_env(admin_), "CREATE DATABASE '" + db_path(probe) + "';\n", &out, 30000);
        if (rc == 0 && QFileInfo::exists(probe_file)) {
            run("isql-fb", { "-q", QString::fromStdString(db_path(probe)) }, client_env(admin_), "DROP DATABASE;\n");
            QFile::remove(probe_file);
            return true;
        }
        // Still running but failing the probe: waiting longer is no use, so this attempt ends and
        // the constructor may try another port. If the server has exited, the loop ends and its
        // log gives the reason.
        if (alive()) {
            why_ = "the server on port " + std::to_string(port_) + " does not serve: " + out;
            stop();
            return false;
        }
    }
    QFile log(root_.filePath("server.out"));
    log.open(QIODevice::ReadOnly);
    why_ = "the server did not listen on port " + std::to_string(port_) + ": " + log.readAll().toStdString();
    stop();
    return false;
}

void PrivateServer::stop()
{
    // Makes a second call harmless, as when start has already stopped the server and the
    // destructor follows.
    if (proc_.state() == QProcess::NotRunning)
        return;
    // SIGTERM first, with 20 seconds for the server to close its databases; it is killed only if
    // it is still running then.
    proc_.terminate();
    if (!proc_.waitForFinished(20000)) {
        proc_.kill();
        proc_.waitForFinished(5000);
    }
}

PrivateServer& private_server()
{
    // The reference is always valid, but the server behind it may have failed to start.
    if (!shared_server)
        start_private_server();
    return *shared_server;
}

void start_private_server()
{
    // A failed instance counts as made too, so the start is not tried again until
    // stop_private_server has dropped it.
    if (!shared_server)
        shared_server = std::make_unique<PrivateServer>();
}

void stop_private_server()
{
    shared_server.reset();
}
