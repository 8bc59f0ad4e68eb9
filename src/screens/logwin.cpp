/*
 * Shows a log file as text in an MDI child window. The first show loads the current day's file if
 * there is one; the toolbar button lets the user open another through a file dialog that is kept
 * for the life of the window. Both ways go through load_file, which replaces the whole text. An
 * accepted close stores the window's place in the settings and frees the window.
 */
#include "screens/logwin.h"

#include "common/appstate.h"
#include "common/clock.h"
#include "common/log.h"
#include "common/settings.h"
#include "screens/mdichild.h"
#include "screens/screenfit.h"

#include <QAction>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

Tf_log* f_log = nullptr;

// The date is read on each call, so the path follows the clock past midnight.
QString today_log_path()
{
    const QDate d = now_local().date();
    return QString::fromStdString(log_file_path(app_dir, d.year(), d.month(), d.day()));
}

Tf_log::Tf_log(QWidget* parent)
    : QMdiSubWindow(parent)
{
    f_log = this;
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromUtf8("ログ"));
    resize(640, 480);

    auto* body = new QWidget(this);
    auto* lay = new QVBoxLayout(body);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    toolbar = new QToolBar(body);
    toolbar->setIconSize(QSize(16, 16));
    tb_go = toolbar->addAction(style()->standardIcon(QStyle::SP_DialogOpenButton), QString());
    tb_go->setToolTip(QString::fromUtf8("開く"));
    connect(tb_go, &QAction::triggered, this, &Tf_log::tb_goClick);
    if (QWidget* w = toolbar->widgetForAction(tb_go))
        w->setCursor(Qt::PointingHandCursor);
    lay->addWidget(toolbar);

    m_log = new QPlainTextEdit(body);
    m_log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    lay->addWidget(m_log);
    setWidget(body);

    od_log = new QFileDialog(this);
    fit_to_screen(od_log);
    od_log->setOption(QFileDialog::DontUseNativeDialog);
    od_log->setAcceptMode(QFileDialog::AcceptOpen);
    od_log->setFileMode(QFileDialog::ExistingFile);
    // File names differ in case on Linux: the filter names both.
    od_log->setNameFilter(QStringLiteral("LOG (*.LOG *.log)"));
    // A name typed without an extension gets this one.
    od_log->setDefaultSuffix(QStringLiteral("LOG"));
}

Tf_log::~Tf_log()
{
    // A newer window may already own the pointer when this one is freed after its close.
    if (f_log == this)
        f_log = nullptr;
}

// If the file cannot be opened, the text shown before stays and the result is false. CRLF is
// folded to LF, so both kinds of line end load alike.
bool Tf_log::load_file(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QString text = QString::fromUtf8(f.readAll());
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    m_log->setPlainText(text);
    return true;
}

void Tf_log::showEvent(QShowEvent* e)
{
    // Restoring from minimised shows the window again: only the first show loads the day's file.
    if (!shown_) {
        shown_ = true;
        m_log->clear();
        const QString today = today_log_path();
        // With no file for the day yet, the view simply stays empty.
        if (QFileInfo(today).isFile())
            load_file(today);
    }
    QMdiSubWindow::showEvent(e);
}

void Tf_log::tb_goClick()
{
    // Set before each use, so the dialog starts in the log folder again wherever the user went
    // last. The name is joined without a separator: app_dir has to end with one.
    od_log->setDirectory(QString::fromStdString(app_dir + "Log"));
    if (od_log->exec() != QDialog::Accepted)
        return;
    const QStringList files = od_log->selectedFiles();
    if (files.isEmpty() || !QFileInfo(files.first()).isFile())
        return;
    load_file(files.first());
}

void Tf_log::closeEvent(QCloseEvent* e)
{
    // Read before the base class handles the close; a refused close stores nothing.
    TChildPlace p = mdi_child_bounds(this);
    QMdiSubWindow::closeEvent(e);
    if (!e->isAccepted())
        return;
    settings_edit([&](TSettings& s) {
        mdi_child_store(p, s.log_left, s.log_top, s.log_width, s.log_height);
    });
}
