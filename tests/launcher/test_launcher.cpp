#include "launcher/launcher.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

const QString chk_bin = QStringLiteral(QMARK_BIN_DIR "/QMARKCHK");

// A program folder in a temporary directory: a copy of the launcher, the settings file of the case and
// a stand-in main program that writes its argument count to "marker".
class ProgDir {
public:
    // not_executable writes the same script without the execute bit. The table tells the two
    // failures apart: code 2 for a missing file, 13 for one that exists but may not be run.
    enum Prog { script, missing, not_executable };

    ProgDir(const std::optional<std::string>& ini, Prog prog)
    {
        EXPECT_TRUE(tmp.isValid());
        dir = tmp.path() + "/";
        EXPECT_TRUE(QFile::copy(chk_bin, dir + "QMARKCHK")) << "copy " << chk_bin.toStdString();
        if (ini)
            write(dir + "QMARK.INI", *ini, false);
        if (prog != missing)
            write(dir + "QMARK", "#!/bin/sh\necho \"$#\" > \"$(dirname \"$0\")/marker\"\n", prog == script);
        // Taken once the files are in place and before any run, so that a later listing differs
        // only by what the run added.
        before = listing();
        if (ini) {
            ini_bytes = read(dir + "QMARK.INI");
            ini_mtime = QFileInfo(dir + "QMARK.INI").lastModified();
        }
    }

    struct Run {
        bool finished = false;
        int exit_code = -1;
        QProcess::ExitStatus status = QProcess::CrashExit;
        std::string err;
    };
    // finished is also false when the program could not be started at all, so callers assert it
    // before they trust the other fields.
    Run run(const QString& program, const QStringList& args) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QMARK_MSGBOX", "stderr");
        p.setProcessEnvironment(env);
        p.start(program, args);
        Run r;
        r.finished = p.waitForFinished(30000); // a guard against a hang, not a timing check
        if (!r.finished)
            p.kill();
        r.exit_code = p.exitCode();
        r.status = p.exitStatus();
        r.err = p.readAllStandardError().toStdString();
        return r;
    }
    Run run(const QStringList& args) const { return run(dir + "QMARKCHK", args); }

    // The stand-in writes its marker right after it starts; give a started one time to get there.
    std::optional<std::string> marker(bool expect) const
    {
        // With expect false the guard has expired from the start, so the file is looked for
        // without waiting; with true it is polled every 20 ms for up to 20 seconds.
        QDeadlineTimer guard(expect ? 20000 : 0);
        while (!QFile::exists(dir + "marker") && !guard.hasExpired())
            QThread::msleep(20);
        if (!QFile::exists(dir + "marker"))
            return std::nullopt;
        QThread::msleep(50); // the one short line may still be on its way
        return read(dir + "marker").toStdString();
    }

    // The sort is case-sensitive, which puts the upper-case names before "marker"; the table test
    // relies on this when it expects before + " marker".
    std::string listing() const
    {
        return QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name).join(' ').toStdString();
    }

    QTemporaryDir tmp;
    QString dir;
    std::string before;
    QByteArray ini_bytes;
    QDateTime ini_mtime;

private:
    // ASSERT_TRUE needs a function returning void, and on failure it leaves this helper, not the
    // calling test.
    static void write(const QString& path, const std::string& text, bool exec)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.data(), qint64(text.size()));
        f.close();
        if (exec)
            f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    }
    static QByteArray read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// The value 2 is the one START_F in the table that lets the main program start; 1, 3 and "2x" do
// not.
const std::string ini2 = "[GEN]\r\nSTART_F=2\r\nLOG_F=1\r\n";
const std::string box_text = "Quillmark Serverを起動できませんでした。(エラーコード:";

struct Case {
    const char* name;
    QStringList args;
    std::optional<std::string> ini;
    ProgDir::Prog prog;
    bool started;
    std::string code; // the error code the box shows; empty: no box
};

// A box is expected only where a start was asked for and failed: a missing program gives code 2
// with START_F=2 but no box with START_F=1. START_F=2 under [OTHER] does not count.
const std::vector<Case> cases = {
    { "lower-case switch", { "/start" }, ini2, ProgDir::script, true, "" },
    { "only the prefix counts", { "/STARTX" }, ini2, ProgDir::script, true, "" },
    { "switch then more words", { "/Start", "now" }, ini2, ProgDir::script, true, "" },
    { "blank before the switch", { " /START" }, ini2, ProgDir::script, false, "" },
    { "empty first argument", { "", "/START" }, ini2, ProgDir::script, false, "" },
    { "update switch", { "/UPDATE" }, ini2, ProgDir::script, false, "" },
    { "no switch", {}, ini2, ProgDir::script, false, "" },
    { "START_F 1", { "/START" }, "[GEN]\r\nSTART_F=1\r\n", ProgDir::script, false, "" },
    { "START_F 3", { "/START" }, "[GEN]\r\nSTART_F=3\r\n", ProgDir::script, false, "" },
    { "START_F not a number", { "/START" }, "[GEN]\r\nSTART_F=2x\r\n", ProgDir::script, false, "" },
    { "key missing", { "/START" }, "[GEN]\r\nLOG_F=2\r\n[OTHER]\r\nSTART_F=2\r\n", ProgDir::script, false, "" },
    { "no settings file", { "/START" }, std::nullopt, ProgDir::script, false, "" },
    { "main program missing", { "/START" }, ini2, ProgDir::missing, false, "2" },
    { "main program not executable", { "/START" }, ini2, ProgDir::not_executable, false, "13" },
    { "main program missing, not asked", { "/START" }, "[GEN]\r\nSTART_F=1\r\n", ProgDir::missing, false, "" },
};

TEST(Launcher, TableOfCases)
{
    ASSERT_TRUE(QFileInfo(chk_bin).isExecutable()) << "build QMARKCHK first: " << chk_bin.toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so a marker from an earlier one cannot be taken for a start.
        ProgDir d(c.ini, c.prog);
        const ProgDir::Run r = d.run(c.args);
        ASSERT_TRUE(r.finished) << r.err;
        EXPECT_EQ(r.status, QProcess::NormalExit) << r.err;
        EXPECT_EQ(r.exit_code, 0) << r.err;

        const auto m = d.marker(c.started);
        EXPECT_EQ(m.has_value(), c.started) << r.err;
        if (m) {
            EXPECT_EQ(*m, "0\n"); // started without arguments
        }

        if (c.code.empty()) {
            EXPECT_EQ(r.err.find("[msg_box"), std::string::npos) << r.err;
        } else {
            EXPECT_NE(r.err.find(box_text + c.code + ")"), std::string::npos) << r.err;
        }

        // nothing written: the settings file as it was, and no file but the marker added
        EXPECT_EQ(d.listing(), c.started ? d.before + " marker" : d.before);
        // The time of change is compared as well as the bytes, so rewriting the file with the same
        // content would be noticed too.
        if (c.ini) {
            QFile f(d.dir + "QMARK.INI");
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), d.ini_bytes);
            EXPECT_EQ(QFileInfo(d.dir + "QMARK.INI").lastModified(), d.ini_mtime);
        }
    }
}

// The shipped log-on entry, with its folder filled in, starts the launcher in its start mode.
TEST(Launcher, AutostartEntryStartsTheMainProgram)
{
    QFile f(QStringLiteral(QMARK_SOURCE_DIR "/packaging/qmark-autostart.desktop"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    QString exec;
    bool app = false;
    for (const QString& line : QString::fromUtf8(f.readAll()).split('\n')) {
        if (line.startsWith("Exec="))
            exec = line.mid(5);
        if (line == "Type=Application")
            app = true;
    }
    EXPECT_TRUE(app);
    ASSERT_TRUE(exec.contains("@QMARK_DIR@")) << exec.toStdString();

    ProgDir d(ini2, ProgDir::script);
    QString dir = d.dir;
    // d.dir ends in a slash and the entry brings its own after the placeholder; without the chop
    // the path would hold two and differ from the one expected below.
    dir.chop(1);
    QStringList argv = QProcess::splitCommand(exec.replace("@QMARK_DIR@", dir));
    ASSERT_FALSE(argv.isEmpty());
    const QString program = argv.takeFirst();
    EXPECT_EQ(program, d.dir + "QMARKCHK");
    const ProgDir::Run r = d.run(program, argv);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(d.marker(true).value_or("none"), "0\n") << r.err;
}

TEST(Launcher, ModeOfTheCommandLine)
{
    const struct {
        std::string cmd;
        int mode;
    } t[] = {
        { "/START", exec_start },
        { "/start", exec_start },
        { "/sTaRt x", exec_start },
        { "/STAR", exec_none },
        { " /START", exec_none },
        { "-START", exec_none },
        { "/UPDATE", exec_update },
        { "/update now", exec_update },
        { "/UPDAT", exec_none },
        { "", exec_none },
    };
    for (const auto& c : t)
        EXPECT_EQ(exec_mode_of(c.cmd), c.mode) << c.cmd;

    // The same array is read with three counts. With 4 the empty argument still gets its
    // separator: "/START" + " " + "" + " " + "x y" has two blanks in the middle.
    char p[] = "QMARKCHK", a[] = "/START", b[] = "", e[] = "x y";
    char* argv[] = { p, a, b, e, nullptr };
    EXPECT_EQ(cmd_line_of(1, argv), "");
    EXPECT_EQ(cmd_line_of(2, argv), "/START");
    EXPECT_EQ(cmd_line_of(4, argv), "/START  x y");
}

} // namespace
