#pragma once
// A Firebird server of the tests' own, never the machine's service: the installed server binary on
// 127.0.0.1 and a free port, with its own configuration folder (firebird.conf, security3.fdb with the
// passwords of SYSDBA and of an ordinary user made for the run), lock and temporary folders, and the
// folder of its databases. Stopped, and its folders removed, with the object.
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <string>

struct Login {
    std::string user, pswd;
};

class PrivateServer {
public:
    PrivateServer(); // starts it: see ok() and why()
    ~PrivateServer();
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    bool ok() const { return ok_; }
    const std::string& why() const { return why_; } // what kept it from running
    int port() const { return port_; }
    const Login& admin() const { return admin_; } // SYSDBA
    const Login& user() const { return user_; } // an ordinary user, owner of the databases it makes
    std::string data_dir() const; // where its databases lie on this machine
    // "127.0.0.1/<port>:<data dir>/<name>", the setting that names a database of this server.
    std::string db_path(const std::string& name) const;

    // The environment of a client of this server: the program's engine configuration and a login.
    QProcessEnvironment client_env(const Login& login) const;
    // Makes <name> with the shipped scripts/create-db through the server. Empty when done, else what
    // the script printed.
    std::string create_db(const std::string& name, const Login& login) const;
    // isql-fb through the server on a database, sql on its input; exit code, output in *out.
    int isql(const std::string& db, const std::string& sql, const Login& login, std::string* out = nullptr) const;

private:
    bool write_conf(); // firebird.conf with a free port
    bool start();
    bool prepare(std::string& err);
    void stop();
    QTemporaryDir root_;
    QProcess proc_;
    QProcessEnvironment env_; // the server's own and its embedded set-up runs'
    int port_ = 0;
    Login admin_, user_;
    std::string why_;
    bool ok_ = false;
};

// The one server of this test program (tests share it, each with databases of its own names): started
// before the first test and stopped after the last by the program's test environment.
PrivateServer& private_server();
void start_private_server();
void stop_private_server();
