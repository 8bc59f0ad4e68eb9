/*
 * Builds the main window and passes events between the tray, the status bar, the timer and the run
 * state. The constructor loads the images before the menus that use them, then installs the UI
 * sink, fills the run-state hooks and starts the timer last. Status texts, progress and icon
 * changes go through sink_, whose callbacks lead to the show_ methods; only adding the icon calls
 * show_tray directly. Each tick is handed to run_, which decides whether the timer starts again
 * and whether a close request is accepted.
 */
#include "shell/mainwindow.h"

#include "common/appstate.h"
#include "common/msgbox.h"
#include "common/settings.h"
#include "common/wait.h"
#include "screens/screenfit.h"
#include "shell/cursor.h"
#include "shell/icons.h"
#include "shell/progpanel.h"
#include "shell/quitdialogs.h"
#include "shell/quitsignals.h"
#include "shell/tray.h"
#include "shell/uibridge_qt.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMdiArea>
#include <QSessionManager>
#include <QStatusBar>

Tf_main* f_main = nullptr;

namespace {
// Panel widths in pixels; the first is only a starting value, as sb_fit_panels recomputes it.
const int panel_w[4] = { 250, 200, 100, 75 };
}

Tf_main::Tf_main(QWidget* parent)
    : QMainWindow(parent)
{
    f_main = this;
    // The window stays hidden: closing a dialog or box must not end the program without its shutdown.
    QApplication::setQuitOnLastWindowClosed(false);
    setWindowTitle(QString::fromUtf8(app_title));
    resize(640, 480);
    QFont f;
    f.setFamilies({ "IPAPGothic", "IPAGothic", "Noto Sans CJK JP" });
    f.setPixelSize(12);
    setFont(f);

    img_main = make_main_images();
    img_icon = make_tray_images();
    mdi = new QMdiArea(this);
    // a child reaching past the area is reached by scrolling
    mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(mdi);
    build_menus();
    build_toolbar();
    build_statusbar();
    build_dialogs();

    tray = new TTray(this);
    build_popup();
    tray->set_menu(pm_main);
    connect(tray, &TTray::activated, this, &Tf_main::wm_tray_icon);
    // Without a notification area the hidden window could not be reached at all.
    connect(tray, &TTray::no_tray, this, &Tf_main::mi_pop_showClick);

    sink_ = std::make_shared<QtUiSink>(QtUiSink::Target {
        [this](int p, const std::string& t) { show_text(p, QString::fromStdString(t)); },
        [this](int v) { show_prog(v); },
        [this](int img, const std::string& tip) { show_tray(img, tip, 1); },
    });
    set_ui_sink(sink_);
    install_qt_bridge();

    auto& h = run_.hooks();
    h.set_busy = [](bool on) { on ? cursor_busy() : cursor_default(); };
    // A hidden window may close without its close event: the end does not depend on that event.
    end_program = [] { QCoreApplication::quit(); };
    // The run state is already 999 when this is called, so closeEvent accepts. end_program is
    // looked up at the call, so a replacement set after construction takes effect.
    h.close_main_window = [this] {
        close();
        if (end_program)
            end_program();
    };
    // Hidden, the window comes back through the icon; where no notification area shows the icon,
    // it is only minimised, so the task bar still reaches it.
    h.hide_main_window = [this] {
        if (tray->reachable())
            hide();
        else if (isVisible())
            showMinimized();
    };
    h.show_error = [](const std::string& t) { show_std_error(t); };
    // on_session_end repeats this until the state is 999; the ticks that carry out the shutdown
    // run inside these waits.
    h.pump = [] { wait_ms(100); };

    signals_ = new TQuitSignals(this);
    new TQuitDialogs(this);
    connect(signals_, &TQuitSignals::quit_requested, this, [] { request_quit(); }); // the timer finishes it
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { wm_query_end_session(); });

    tm_main.setInterval(1000);
    connect(&tm_main, &QTimer::timeout, this, &Tf_main::tm_mainTimer);
    // Sets run state 1, which the first tick, one second later, needs in order to run the
    // initialisation.
    run_.start();
    tm_main.start();
}

Tf_main::~Tf_main()
{
    tm_main.stop();
    sink_->detach();
    set_ui_sink(nullptr);
    remove_qt_bridge();
    // If another window has taken over f_main meanwhile, its pointer is left alone.
    if (f_main == this)
        f_main = nullptr;
}

void Tf_main::build_statusbar()
{
    sb_main = statusBar();
    sb_main->setSizeGripEnabled(false);
    for (int i = 0; i < 4; ++i) {
        QWidget* w;
        // The progress panel takes this place, so panel_[2] stays null and code that indexes
        // panel_ must treat 2 separately.
        if (i == 2) {
            prog_ = new TProgPanel(sb_main);
            w = prog_;
        } else {
            panel_[i] = new QLabel(sb_main);
            panel_[i]->setFrameShape(QFrame::Panel);
            panel_[i]->setFrameShadow(QFrame::Sunken);
            w = panel_[i];
        }
        w->setFixedWidth(panel_w[i]);
        sb_main->addWidget(w);
    }
}

void Tf_main::build_dialogs()
{
    // Saving accepts a new name, opening only an existing file. The window owns the dialogs as
    // their parent, so they are built once and reused.
    auto make = [this](bool save, const char* title, const char* filter, const char* suffix) {
        auto* d = new QFileDialog(this, QString::fromUtf8(title));
        d->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        d->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        d->setNameFilter(QString::fromUtf8(filter));
        d->setDefaultSuffix(suffix);
        fit_to_screen(d);
        return d;
    };
    // File names differ in case on Linux: the filters name both.
    const char* csv = "CSV (*.CSV *.csv);;TEXT (*.TXT *.txt)";
    const char* fbk = "Firebird Backup File (*.FBK *.fbk)";
    od_csv = make(false, "インポートするファイルを指定してください。", csv, "CSV");
    sd_csv = make(true, "エクスポートするファイルを指定してください。", csv, "CSV");
    od_bkup = make(false, "リストアするファイルを指定してください。", fbk, "FBK");
    sd_bkup = make(true, "バックアップするファイルを指定してください。", fbk, "FBK");
}

void Tf_main::sb_set_text(int panel, const QString& text)
{
    sink_->sb_set_text(panel, text.toStdString());
}

void Tf_main::sb_set_prog(int v)
{
    sink_->sb_set_prog(v);
}

void Tf_main::tray_set(int img, const std::string& tip, int op)
{
    // Only op 0 adds the icon directly; any other value is passed to the sink as a change, and its
    // callback supplies op 1.
    if (op == 0)
        show_tray(img, tip, 0);
    else
        sink_->tray_icon_set(img, tip);
}

void Tf_main::show_text(int panel, const QString& text)
{
    // An unknown panel number is ignored rather than used as an index.
    if (panel < 0 || panel > 3)
        return;
    if (panel == 2)
        panel2_text_ = text;
    else {
        panel_[panel]->setText(text);
        // Paints at once instead of waiting for the event loop, so the text appears even while
        // long work holds that loop.
        panel_[panel]->repaint();
    }
}

void Tf_main::show_prog(int v)
{
    prog_->set_value(v);
}

QString Tf_main::sb_text(int panel) const
{
    if (panel == 2)
        return panel2_text_;
    return panel >= 0 && panel < 4 ? panel_[panel]->text() : QString();
}

int Tf_main::sb_prog() const
{
    return prog_->value();
}

QWidget* Tf_main::sb_panel(int panel) const
{
    if (panel == 2)
        return prog_;
    return panel >= 0 && panel < 4 ? panel_[panel] : nullptr;
}

void Tf_main::sb_fit_panels(int w)
{
    // Panel 0 gets what the fixed panels leave: a width of 640 gives 640 - 200 - 100 - 75 = 265.
    // Below 375 the result would be negative, so it is held at 0.
    panel_[0]->setFixedWidth(std::max(0, w - panel_w[1] - panel_w[2] - panel_w[3]));
}

void Tf_main::show_tray(int img, const std::string& tip, int op)
{
    // An index outside the list gives an empty icon, while the number itself is still passed on.
    QIcon icon = img >= 0 && img < img_icon.size() ? img_icon[img] : QIcon();
    tray->set(icon, img, tip, op);
}

void Tf_main::tm_mainTimer()
{
    // Stopped for the length of the tick, so a nested event loop inside it cannot start a second
    // one.
    tm_main.stop();
    if (run_.on_tick())
        tm_main.start();
}

void Tf_main::closeEvent(QCloseEvent* e)
{
    // Only state 999 lets the window close. Before that the request is refused, and unless a quit
    // is already running the window is hidden or minimised instead.
    if (run_.on_close_request())
        e->accept();
    else
        e->ignore();
}

void Tf_main::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    sb_fit_panels(width());
}

void Tf_main::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    sb_fit_panels(width());
}

void Tf_main::wm_tray_icon(QSystemTrayIcon::ActivationReason reason)
{
    // The context menu opens by itself; double and middle clicks do nothing.
    if (reason == QSystemTrayIcon::Trigger)
        mi_pop_showClick();
}

void Tf_main::wm_query_end_session()
{
    run_.on_session_end();
}

void Tf_main::mi_pop_showClick()
{
    // show() would leave a minimised window minimised; showNormal() on any other would undo its
    // maximised state.
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}
