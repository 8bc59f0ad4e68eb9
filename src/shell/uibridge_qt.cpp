#include "shell/uibridge_qt.h"

#include "common/appstate.h"
#include "common/dblock.h"
#include "common/log.h"
#include "shell/cursor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QThread>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool on_ui_thread()
{
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Set once the UI thread stops serving requests, so a waiting thread takes the default answer
// instead of waiting for ever.
std::atomic<bool> ui_gone { false };

int default_answer(MsgKind kind)
{
    return kind == MsgKind::Question ? 2 : 1;
}

// While a window that stays on top is shown (the query builder) a box stays on top too, or it opens
// under that window. Set last before showing: a change of modality resets a box's window flags.
void keep_above(QMessageBox* box)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != box && w->isVisible() && (w->windowFlags() & Qt::WindowStaysOnTopHint)) {
            box->setWindowFlag(Qt::WindowStaysOnTopHint);
            return;
        }
}

// The window a box of the UI thread belongs to: the modal dialog in front, else the active window.
QWidget* box_owner()
{
    if (QWidget* m = QApplication::activeModalWidget())
        return m;
    return QApplication::activeWindow();
}

// From run state 9 on no box waits for an answer (the quit must run): its default answers, and its
// text goes to standard error and the log, so a failure at exit (the backup) is still on record.
bool quitting(const std::string& text, MsgKind kind)
{
    if (run_stat.load() < 9)
        return false;
    std::fprintf(stderr, "[msg_box -> %d] %s\n", default_answer(kind), text.c_str());
    std::fflush(stderr);
    write_log(text);
    return true;
}

QMessageBox* make_box(const std::string& text, MsgKind kind, QWidget* parent)
{
    QMessageBox::Icon icon = kind == MsgKind::Question ? QMessageBox::Question
        : kind == MsgKind::Warning                     ? QMessageBox::Warning
                                                       : QMessageBox::Information;
    auto buttons = kind == MsgKind::Question ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok;
    auto* box = new QMessageBox(icon, QString::fromUtf8(app_title), QString::fromStdString(text), buttons, parent);
    if (kind == MsgKind::Question) {
        box->setDefaultButton(QMessageBox::Cancel);
        box->setEscapeButton(QMessageBox::Cancel);
    }
    return box;
}

// OK-only boxes answer 1 however they close; a question 1 only for its OK button.
int answer_of(QMessageBox* box, MsgKind kind)
{
    if (kind != MsgKind::Question)
        return 1;
    return box->clickedButton() == box->button(QMessageBox::Ok) ? 1 : 2;
}

struct Request {
    std::mutex m;
    std::condition_variable cv;
    int answer = 0;
    void set(int a)
    {
        std::lock_guard<std::mutex> lk(m);
        if (answer == 0)
            answer = a;
        cv.notify_all();
    }
};

void open_box(const std::string& text, MsgKind kind, std::shared_ptr<Request> req)
{
    // No owner: a window that closes meanwhile must not take the waiting thread's box with it.
    QMessageBox* box = make_box(text, kind, nullptr);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    QObject::connect(box, &QMessageBox::finished, box, [box, kind, req](int) { req->set(answer_of(box, kind)); });
    QObject::connect(box, &QObject::destroyed, [kind, req] { req->set(default_answer(kind)); });
    keep_above(box);
    cursor_default();
    box->show(); // no nested loop: the UI thread may be inside a lock wait or a tick
}
}

QtUiSink::QtUiSink(Target target)
    : target_(std::move(target))
{
}

void QtUiSink::detach()
{
    std::lock_guard<std::mutex> lk(mtx_);
    target_ = {};
}

void QtUiSink::post_locked()
{
    if (posted_)
        return;
    auto* app = QCoreApplication::instance();
    if (!app)
        return;
    posted_ = true;
    std::weak_ptr<QtUiSink> self = weak_from_this();
    QMetaObject::invokeMethod(
        app,
        [self] {
            if (auto s = self.lock())
                s->flush();
        },
        Qt::QueuedConnection);
}

void QtUiSink::flush()
{
    Target t;
    std::optional<std::string> text[4];
    std::optional<int> prog;
    std::optional<std::pair<int, std::string>> tray;
    {
        std::lock_guard<std::mutex> lk(mtx_);
        posted_ = false;
        t = target_;
        for (int i = 0; i < 4; ++i)
            text[i].swap(text_[i]);
        prog.swap(prog_);
        tray.swap(tray_);
    }
    for (int i = 0; i < 4; ++i)
        if (text[i] && t.text)
            t.text(i, *text[i]);
    if (prog && t.prog)
        t.prog(*prog);
    if (tray && t.tray)
        t.tray(tray->first, tray->second);
}

void QtUiSink::sb_set_text(int panel, const std::string& text)
{
    if (panel < 0 || panel > 3)
        return;
    std::unique_lock<std::mutex> lk(mtx_);
    if (on_ui_thread()) {
        text_[panel].reset(); // an older value from the thread must not win over this one
        auto f = target_.text;
        lk.unlock();
        if (f)
            f(panel, text);
        return;
    }
    text_[panel] = text;
    post_locked();
}

void QtUiSink::sb_set_prog(int percent)
{
    std::unique_lock<std::mutex> lk(mtx_);
    if (on_ui_thread()) {
        prog_.reset();
        auto f = target_.prog;
        lk.unlock();
        if (f)
            f(percent);
        return;
    }
    prog_ = percent;
    post_locked();
}

void QtUiSink::tray_icon_set(int image, const std::string& tip)
{
    std::unique_lock<std::mutex> lk(mtx_);
    if (on_ui_thread()) {
        tray_.reset();
        auto f = target_.tray;
        lk.unlock();
        if (f)
            f(image, tip);
        return;
    }
    tray_ = std::make_pair(image, tip);
    post_locked();
}

int qt_msg_box(const std::string& text, MsgKind kind)
{
    auto* app = QCoreApplication::instance();
    if (!app || ui_gone || quitting(text, kind))
        return default_answer(kind);
    if (on_ui_thread()) {
        // Owned by a window, which may go while the box is open: then the box goes with it.
        QPointer<QMessageBox> box(make_box(text, kind, box_owner()));
        keep_above(box);
        cursor_default(); // callers may have set the hourglass; it is not restored
        box->exec();
        if (!box)
            return default_answer(kind);
        const int answer = answer_of(box, kind);
        delete box;
        return answer;
    }
    auto req = std::make_shared<Request>();
    QMetaObject::invokeMethod(
        app, [text, kind, req] { open_box(text, kind, req); }, Qt::QueuedConnection);
    std::unique_lock<std::mutex> lk(req->m);
    while (req->answer == 0) {
        req->cv.wait_for(lk, std::chrono::milliseconds(100));
        // the UI closes an open box at run state 9; should it not get to it, the quit still goes on
        if ((ui_gone || run_stat.load() >= 9) && req->answer == 0)
            return default_answer(kind);
    }
    return req->answer;
}

void install_qt_bridge()
{
    ui_gone = false;
    static QCoreApplication* watched = nullptr;
    auto* app = QCoreApplication::instance();
    if (app && app != watched) {
        watched = app;
        QObject::connect(app, &QCoreApplication::aboutToQuit, [] { ui_gone = true; });
        QObject::connect(app, &QObject::destroyed, [] {
            ui_gone = true;
            watched = nullptr;
        });
    }
    set_msg_presenter(qt_msg_box);
    set_db_wait_hook([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 10); });
}

void remove_qt_bridge()
{
    set_db_wait_hook(nullptr);
    set_msg_presenter(nullptr);
}

void show_std_error(const std::string& text)
{
    const char* e = std::getenv("QMARK_MSGBOX");
    if ((e && std::strcmp(e, "stderr") == 0) || !QCoreApplication::instance()) {
        std::fprintf(stderr, "[error] %s\n", text.c_str());
        std::fflush(stderr);
        return;
    }
    cursor_default();
    QMessageBox::critical(nullptr, QString::fromUtf8(app_title), QString::fromStdString(text));
}
