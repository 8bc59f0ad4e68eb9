#include "shell/usertools.h"

#include "common/msgbox.h"
#include "screens/toolbardlg.h"
#include "shell/maininit.h"
#include "shell/mainwindow.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>
#include <QToolBar>
#include <QUrl>

namespace {

const int no_icon_img = 19; // the picture of "画面表示"

struct DesktopEntry {
    QString exec; // the program of Exec (its first word, quotes removed)
    QString icon;
};

// The [Desktop Entry] group's Exec program and Icon; empty fields when the file has none.
DesktopEntry read_desktop_entry(const QString& file)
{
    DesktopEntry e;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return e;
    bool in_entry = false;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.startsWith('[')) {
            in_entry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!in_entry)
            continue;
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("Icon"))
            e.icon = value;
        else if (key == QLatin1String("Exec")) {
            if (value.startsWith('"')) {
                const qsizetype end = value.indexOf('"', 1);
                e.exec = value.mid(1, end < 0 ? -1 : end - 1);
            } else {
                e.exec = value.section(' ', 0, 0);
            }
        }
    }
    return e;
}

// The program a desktop entry's Exec names, as a real file path (a bare name is looked up on PATH).
QString exec_target(const QString& exec)
{
    if (exec.isEmpty())
        return QString();
    const QString file = exec.contains('/') ? exec : QStandardPaths::findExecutable(exec);
    return file.isEmpty() ? QString() : QFileInfo(file).canonicalFilePath();
}

QIcon icon_by_name(const QString& name)
{
    if (name.isEmpty())
        return QIcon();
    if (QDir::isAbsolutePath(name))
        return QFileInfo(name).isFile() ? QIcon(name) : QIcon();
    return QIcon::fromTheme(name);
}

} // namespace

QIcon user_tool_icon(const QString& path)
{
    const QFileInfo fi(path);
    if (path.isEmpty() || !fi.isFile() || !fi.isExecutable())
        return QIcon();
    const QString target = fi.canonicalFilePath();
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        const QFileInfoList entries = QDir(dir).entryInfoList({ QStringLiteral("*.desktop") }, QDir::Files, QDir::Name);
        for (const QFileInfo& entry : entries) {
            const DesktopEntry e = read_desktop_entry(entry.filePath());
            if (e.icon.isEmpty() || exec_target(e.exec) != target)
                continue;
            QIcon icon = icon_by_name(e.icon);
            if (!icon.isNull())
                return icon;
        }
    }
    return QIcon();
}

void build_user_toolbar()
{
    Tf_main* w = f_main;
    if (!w || !w->tb_main)
        return;
    const QString list = tb_list_path();
    if (!QFileInfo::exists(list))
        return;
    const QStringList lines = tb_list_read(list);
    if (lines.isEmpty())
        return;
    // The divider separates them from the fixed buttons; the tool bar lays them out in order.
    if (w->tb_divlast)
        w->tb_divlast->setVisible(true);
    for (const QString& line : lines) {
        int img = no_icon_img;
        QIcon icon = user_tool_icon(line);
        if (!icon.isNull()) {
            img = w->img_main.size();
            w->img_main.append(icon);
        }
        QAction* a = w->tb_main->addAction(w->img_main.value(img), line); // the caption is the entry
        a->setToolTip(line.section('/', -1));
        QObject::connect(a, &QAction::triggered, w, [a] { tb_user_click(a); });
        if (QWidget* b = w->tb_main->widgetForAction(a))
            b->setCursor(Qt::PointingHandCursor);
    }
}

void tb_user_click(QObject* sender)
{
    auto* a = qobject_cast<QAction*>(sender);
    if (!a)
        return;
    const QString entry = a->text();
    if (entry.isEmpty())
        return;
    // The desktop's opener reports only that it could be started: check the entry here first.
    const QFileInfo fi(entry);
    bool ok = fi.exists();
    if (ok) {
        // A program is started itself (the desktop would open it as a document); no shell reads the path.
        if (fi.isFile() && fi.isExecutable())
            ok = QProcess::startDetached(fi.absoluteFilePath(), {});
        else
            ok = QDesktopServices::openUrl(QUrl::fromLocalFile(fi.absoluteFilePath()));
    }
    if (!ok)
        msg_box(entry.toStdString() + "の実行に失敗しました。");
}

void install_tool_buttons()
{
    first_start_dialogs().user_toolbar = [] { build_user_toolbar(); };
}
