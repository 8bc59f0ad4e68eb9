/*
 * Writes a shell script in place of gbak that logs each start to a file named runs and then acts
 * as the chosen mode says. runs() parses that log back into one Run per start, so the script's
 * record layout and the parser must change together.
 */
#include "support/gbakwrap.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <stdexcept>

std::string real_gbak()
{
    return QStandardPaths::findExecutable(QStringLiteral("gbak")).toStdString();
}

GbakWrap::GbakWrap(const std::string& dir, GbakMode mode)
    : dir_(dir)
{
    QDir().mkpath(QString::fromStdString(dir + "/bin"));
    std::string real = real_gbak();
    std::string act;
    switch (mode) {
    case GbakMode::pass:
        // exec lets gbak take over the shell's process, so its exit code and signals reach the
        // caller directly; the quoted "$@" passes arguments with spaces unchanged.
        act = "exec '" + real + "' \"$@\"\n";
        break;
    case GbakMode::ok:
        act = "exit 0\n";
        break;
    case GbakMode::slow:
        act = "sleep 0.5\nexec '" + real + "' \"$@\"\n";
        break;
    case GbakMode::droprep:
        // In a replace call $1 is the switch, $2 the backup and $3 the database, so $3 is the file
        // to remove.
        act = "if [ \"$1\" = -REP ]; then rm -f \"$3\"; exit 1; fi\nexec '" + real + "' \"$@\"\n";
        break;
    }
    // One record per start: the argument list as the kernel holds it, then the environment values.
    std::string script = "#!/bin/sh\n"
                         "rec='"
        + dir
        + "/runs'\n"
          "tr '\\0' '\\n' < /proc/$$/cmdline >> \"$rec\"\n"
          "printf '%s\\n' \"=user=$ISC_USER\" \"=password=$ISC_PASSWORD\" \"=firebird=$FIREBIRD\" '=end' >> \"$rec\"\n"
        + act;
    QFile f(QString::fromStdString(path()));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + path());
    f.write(script.data(), (qint64)script.size());
    f.close();
    // A newly written file has no execute bit, and without it the script could not be started as a
    // program.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

std::vector<GbakWrap::Run> GbakWrap::runs() const
{
    std::vector<Run> out;
    QFile f(QString::fromStdString(dir_ + "/runs"));
    // No log yet means no start yet, so the list is empty.
    if (!f.open(QIODevice::ReadOnly))
        return out;
    Run cur;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        std::string line = raw.toStdString();
        auto val = [&](const char* key) {
            std::string k = std::string("=") + key + "=";
            return line.rfind(k, 0) == 0 ? line.substr(k.size()) : std::string();
        };
        // Only the end mark completes a record, so a start that is still being logged is not
        // returned. Empty arguments inside a record are kept, while the empty piece after the
        // log's last newline is dropped.
        if (line == "=end") {
            out.push_back(cur);
            cur = Run();
        } else if (line.rfind("=user=", 0) == 0)
            cur.user = val("user");
        else if (line.rfind("=password=", 0) == 0)
            cur.password = val("password");
        else if (line.rfind("=firebird=", 0) == 0)
            cur.firebird = val("firebird");
        else if (!line.empty() || !cur.argv.empty())
            cur.argv.push_back(line);
    }
    return out;
}
