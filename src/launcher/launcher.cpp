#include "launcher/launcher.h"

#include "common/inifile.h"
#include "common/msgbox.h"
#include "common/qttr.h"
#include "launcher/chkstart.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <exception>

namespace {

const char* const chk_title = "Quillmark Server Check Program";

// The launcher's own boxes: the program-wide rule on buttons and icon, with its own caption.
int chk_presenter(const std::string& text, MsgKind kind)
{
    const QString t = QString::fromStdString(text);
    switch (kind) {
    case MsgKind::Question:
        return QMessageBox::question(nullptr, chk_title, t, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel)
                == QMessageBox::Ok
            ? 1
            : 2;
    case MsgKind::Warning:
        QMessageBox::warning(nullptr, chk_title, t);
        return 1;
    case MsgKind::Info:
        break;
    }
    QMessageBox::information(nullptr, chk_title, t);
    return 1;
}

// The launcher's form: never shown, it only carries the one-second timer that ends the program.
class Tf_main : public QWidget {
public:
    explicit Tf_main(int mode)
        : exec_mode(mode)
    {
        setWindowTitle("Quillmark Server Checker");
        tm_main.setInterval(1000);
        QObject::connect(&tm_main, &QTimer::timeout, this, [this] { tm_mainTimer(); });
        FormCreate();
    }

private:
    void FormCreate()
    {
        const QString dir = QCoreApplication::applicationDirPath() + "/";
        std::string start_f = "1";
        try {
            start_f = TIniFile((dir + "QMARK.INI").toStdString()).read_string("GEN", "START_F", "1");
        } catch (const TIniError&) {
            // an unreadable file counts as a missing one: nothing is started
        }
        if (exec_mode == exec_start && ini_to_int(start_f) == 2) {
            const int code = start_detached(dir + "QMARK");
            if (code != 0)
                msg_box("Quillmark Serverを起動できませんでした。(エラーコード:" + std::to_string(code) + ")");
        }
        tm_main.start();
    }

    void tm_mainTimer()
    {
        tm_main.stop();
        close();
        QCoreApplication::quit();
    }

    int exec_mode;
    QTimer tm_main;
};

} // namespace

int exec_mode_of(const std::string& cmd_line)
{
    std::string up = cmd_line;
    for (char& c : up)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    if (up.rfind("/START", 0) == 0)
        return exec_start;
    if (up.rfind("/UPDATE", 0) == 0)
        return exec_update;
    return exec_none;
}

std::string cmd_line_of(int argc, char** argv)
{
    std::string s;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            s += ' ';
        s += argv[i];
    }
    return s;
}

int qmarkchk_main(int argc, char** argv)
{
    const int mode = exec_mode_of(cmd_line_of(argc, argv));
    QApplication app(argc, argv);
    QApplication::setApplicationName("QMARKCHK");
    QApplication::setApplicationDisplayName(chk_title);
    load_qt_translation();
    // the box must not end the program; only the timer does
    QApplication::setQuitOnLastWindowClosed(false);
    if (!msg_box_stderr_mode())
        set_msg_presenter(chk_presenter);
    try {
        Tf_main f_main(mode);
        app.exec();
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, chk_title, QString::fromStdString(e.what()));
    }
    return 0;
}
