/*
 * Runs the SQL typed into a memo and shows query results in a grid, inside an MDI child window. On
 * a run, sql_statements cuts the memo text and sql_is_select picks the route of each piece: a
 * query opens dm->scds_sql and refreshes the grid model, anything else is executed. Running,
 * clearing and closing all touch that one dataset, so they first check for an output in progress
 * and then for a busy fetch step. Toolbar buttons and the function keys caught by eventFilter end
 * in the same slots.
 */
#include "screens/sqlwin.h"

#include "common/appstate.h"
#include "common/dm.h"
#include "common/msgbox.h"
#include "common/settings.h"
#include "common/sqlexec.h"
#include "screens/cdsmodel.h"
#include "screens/mdichild.h"
#include "screens/screenfit.h"
#include "screens/screenutil.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

Tf_sql* f_sql = nullptr;

namespace {

const char* const msg_output_busy
    = "ただいまエクスポートまたは印刷の処理中です。\n処理が終了するまで、もうしばらくお待ちください。";
// How soon a command put off by a fetch step looks again.
constexpr int step_retry_ms = 20;

// Trims what Delphi-era tools count as blank: every character up to U+0020 (not the full-width blank).
QString trim_ctl(const QString& s)
{
    // b and e bound the kept part, e excluded. The second loop stops at b, so a text of blanks
    // alone gives an empty string. A blank, a tab, "A;" and a CR (5 characters) leave b = 2 and e
    // = 4, hence "A;".
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= 0x20)
        ++b;
    while (e > b && s[e - 1].unicode() <= 0x20)
        --e;
    return s.mid(b, e - b);
}

QFileDialog* sql_dialog(QWidget* parent, bool save)
{
    auto* d = new QFileDialog(parent);
    d->setOption(QFileDialog::DontUseNativeDialog);
    d->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    d->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // File names differ in case on Linux: the filter names both.
    d->setNameFilter(QStringLiteral("SQL (*.SQL *.sql)"));
    // Added to a typed name that has no suffix: "abc" is saved as "abc.SQL".
    d->setDefaultSuffix(QStringLiteral("SQL"));
    fit_to_screen(d);
    return d;
}

} // namespace

QStringList sql_statements(const QString& memo)
{
    QStringList out;
    if (memo.isEmpty())
        return out;
    const QStringList lines = memo.split('\n');
    QString stmt;
    auto complete = [&] {
        QString s = trim_ctl(stmt);
        if (!s.isEmpty())
            out << s;
        // Cleared even when nothing was sent, so blanks left over do not lead the next statement.
        stmt.clear();
    };
    // The memo lines "A;", "B", "C;" give "A;" and "BC;". The ";" is looked for per line, not per
    // character, so "A; B;" on one line goes out as a single statement. As lines are joined
    // directly, words on either side of a line end need a blank in the memo to stay apart.
    for (qsizetype j = 0; j < lines.size(); ++j) {
        const QString& line = lines[j];
        if (line.startsWith(QLatin1String("/*")))
            continue;
        stmt += line; // a line end is no separator
        if (!stmt.isEmpty() && (stmt.contains(';') || j == lines.size() - 1))
            complete();
    }
    // A comment as the last line must not swallow the statement before it.
    if (!stmt.isEmpty())
        complete();
    return out;
}

bool sql_is_select(const QString& stmt)
{
    // The text comes trimmed from sql_statements, so leading blanks cannot hide the word. left(6)
    // of a shorter text is the whole text, so no length check is needed.
    return stmt.left(6).toUpper() == QLatin1String("SELECT");
}

Tf_sql::Tf_sql(QWidget* parent)
    : QMdiSubWindow(parent)
    , hist_(app_dir)
{
    f_sql = this;
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromUtf8("SQL検索"));

    auto* body = new QWidget(this);
    auto* lay = new QVBoxLayout(body);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    toolbar = new QToolBar(body);
    toolbar->setIconSize(QSize(16, 16));
    QStyle* st = style();
    // Makes one icon-only button: the hint is its only wording, and the slot is the same one the
    // function key calls.
    auto add = [&](QStyle::StandardPixmap img, const char* hint, void (Tf_sql::*slot)()) {
        QAction* a = toolbar->addAction(st->standardIcon(img), QString());
        a->setToolTip(QString::fromUtf8(hint));
        connect(a, &QAction::triggered, this, slot);
        if (QWidget* w = toolbar->widgetForAction(a))
            w->setCursor(Qt::PointingHandCursor);
        return a;
    };
    tb_go = add(QStyle::SP_MediaPlay, "実行(F5)", &Tf_sql::tb_goClick);
    toolbar->addSeparator();
    tb_prev = add(QStyle::SP_ArrowBack, "前のSQL(F6)", &Tf_sql::tb_prevClick);
    tb_next = add(QStyle::SP_ArrowForward, "次のSQL(F7)", &Tf_sql::tb_nextClick);
    toolbar->addSeparator();
    tb_clr = add(QStyle::SP_DialogResetButton, "クリア(F8)", &Tf_sql::tb_clrClick);
    toolbar->addSeparator();
    tb_open = add(QStyle::SP_DialogOpenButton, "SQLファイルを開く(F9)", &Tf_sql::tb_openClick);
    tb_save = add(QStyle::SP_DialogSaveButton, "SQLをファイル保存(F10)", &Tf_sql::tb_saveClick);
    lay->addWidget(toolbar);

    split = new QSplitter(Qt::Vertical, body);
    split->setChildrenCollapsible(false);
    m_sql = new QPlainTextEdit(split);
    m_sql->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_sql->setMinimumHeight(18);
    dbg_rslt = new QTableView(split);
    // dm is dereferenced here, so it must be set before a window is created.
    rslt_model = new TCdsModel(dm->scds_sql, this);
    dbg_rslt->setModel(rslt_model);
    dbg_rslt->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbg_rslt->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbg_rslt->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Rows of one height: a large result is laid out without measuring each row.
    dbg_rslt->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    QFont mono;
    mono.setFamilies({ "IPAGothic", "Noto Sans Mono CJK JP", "monospace" });
    mono.setStyleHint(QFont::TypeWriter);
    mono.setFixedPitch(true);
    dbg_rslt->setFont(mono);
    dbg_rslt->verticalHeader()->setDefaultSectionSize(QFontMetrics(mono).height() + 4);
    split->addWidget(m_sql);
    split->addWidget(dbg_rslt);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    // The two heights add up to the 480 of the window; the stretch factors then give extra height
    // to the grid and leave the memo as it is.
    split->setSizes({ 90, 390 });
    lay->addWidget(split, 1);
    setWidget(body);
    resize(640, 480);

    QString start = QString::fromStdString(app_dir + "SQL");
    od_sql = sql_dialog(this, false);
    od_sql->setDirectory(start);
    sd_sql = sql_dialog(this, true);
    sd_sql->setDirectory(start);

    // Installed on the application, so eventFilter sees the events of every object and must let
    // through whatever is not meant for this window. Qt removes the filter when the window is
    // destroyed.
    qApp->installEventFilter(this);
}

Tf_sql::~Tf_sql()
{
    // The pointer is cleared only while it still means this window, so one registered later is
    // kept.
    if (f_sql == this)
        f_sql = nullptr;
}

bool Tf_sql::refused_while_output()
{
    if (!output_running)
        return false;
    // The message is shown here, so a caller that gets true just returns.
    msg_box(msg_output_busy);
    return true;
}

bool Tf_sql::deferred_while_fetching(void (Tf_sql::*cmd)())
{
    if (!dm->scds_sql.busy())
        return false;
    // The command is called again from its start, so it repeats its own checks and may be put off
    // again, every 20 ms, until the fetch step is over. With this as the timer's context, a window
    // destroyed in the meantime drops the pending call.
    QTimer::singleShot(step_retry_ms, this, [this, cmd] { (this->*cmd)(); });
    return true;
}

void Tf_sql::run_sql()
{
    // The output check comes first: a refused command is dropped with a message and not queued for
    // a retry.
    if (refused_while_output() || deferred_while_fetching(&Tf_sql::run_sql))
        return;
    // Read once, so the history gets the very text that was run.
    const QString memo = m_sql->toPlainText();
    if (memo.isEmpty())
        return;
    screen_busy();
    int count = 0;
    for (const QString& stmt : sql_statements(memo)) {
        const std::string sql = stmt.toStdString();
        if (sql_is_select(stmt)) {
            open_cds_sql(dm->scds_sql, sql);
            // Done for each query in turn, so after a memo with two SELECTs the grid is left on
            // the second.
            rslt_model->refresh();
            dbg_rslt->resizeColumnsToContents();
        } else {
            exec_sql(dm->sq_sql, sql);
        }
        ++count; // failed or not
    }
    // A memo of nothing but comment lines or blanks yields no statement and leaves no history
    // entry.
    if (count > 0) {
        try {
            hist_.record(memo);
        } catch (const sql_file_error& e) {
            // The normal cursor is back before the error is shown.
            screen_default();
            show_error_display(e.what());
        }
    }
    screen_default();
}

void Tf_sql::show_text(const std::optional<QString>& text)
{
    // No value leaves the memo alone, unlike an empty text, which would clear it.
    if (text)
        m_sql->setPlainText(*text);
}

void Tf_sql::tb_goClick()
{
    run_sql();
}

void Tf_sql::tb_prevClick()
{
    try {
        // Moving through the history changes only the memo, not the dataset, so it needs no check
        // for an output or a fetch step.
        show_text(hist_.back());
    } catch (const sql_file_error& e) {
        show_error_display(e.what());
    }
}

void Tf_sql::tb_nextClick()
{
    try {
        show_text(hist_.forward());
    } catch (const sql_file_error& e) {
        show_error_display(e.what());
    }
}

void Tf_sql::tb_clrClick()
{
    if (refused_while_output() || deferred_while_fetching(&Tf_sql::tb_clrClick))
        return;
    m_sql->clear();
    // The dataset is closed before the refresh, so the model looks at the closed state and not at
    // the old rows.
    dm->scds_sql.close();
    rslt_model->refresh();
}

void Tf_sql::tb_openClick()
{
    // Set before each use, so a folder browsed to earlier is not kept.
    od_sql->setDirectory(QString::fromStdString(app_dir + "SQL"));
    if (od_sql->exec() != QDialog::Accepted || od_sql->selectedFiles().isEmpty())
        return;
    try {
        // The file is read before the memo is set, so a failed read leaves the typed text in
        // place.
        m_sql->setPlainText(read_sql_file(od_sql->selectedFiles().first()));
    } catch (const sql_file_error& e) {
        show_error_display(e.what());
    }
}

void Tf_sql::tb_saveClick()
{
    sd_sql->setDirectory(QString::fromStdString(app_dir + "SQL"));
    if (sd_sql->exec() != QDialog::Accepted || sd_sql->selectedFiles().isEmpty())
        return;
    try {
        // The memo is written as typed, comment lines included, not the statements cut from it.
        write_sql_file(sd_sql->selectedFiles().first(), m_sql->toPlainText());
    } catch (const sql_file_error& e) {
        show_error_display(e.what());
    }
}

void Tf_sql::closeEvent(QCloseEvent* e)
{
    if (refused_while_output()) {
        e->ignore();
        return;
    }
    if (dm->scds_sql.busy()) {
        e->ignore();
        // The close is refused for now and asked for again; close() comes back through this
        // handler, so the output check is repeated too.
        QTimer::singleShot(step_retry_ms, this, [this] { close(); });
        return;
    }
    // Taken before the base class handles the close, while the window still has its place.
    TChildPlace p = mdi_child_bounds(this);
    QMdiSubWindow::closeEvent(e);
    // The base class can turn the close down; the result and the stored place are then left alone.
    if (!e->isAccepted())
        return;
    dm->scds_sql.close();
    rslt_model->refresh();
    settings_edit([&](TSettings& s) {
        mdi_child_store(p, s.sql_left, s.sql_top, s.sql_width, s.sql_height);
    });
}

bool Tf_sql::eventFilter(QObject* obj, QEvent* e)
{
    // Objects other than widgets also receive key events, and the cast below holds for widgets
    // only.
    if (e->type() != QEvent::KeyPress || !obj->isWidgetType())
        return false;
    auto* w = static_cast<QWidget*>(obj);
    // isAncestorOf stays inside one window, so the window's own file dialogs are left out.
    if (w != this && !isAncestorOf(w))
        return false;
    void (Tf_sql::*cmd)() = nullptr;
    // Only the key is looked at, so a modifier such as Shift makes no difference.
    switch (static_cast<QKeyEvent*>(e)->key()) {
    case Qt::Key_F5:
        cmd = &Tf_sql::tb_goClick;
        break;
    case Qt::Key_F6:
        cmd = &Tf_sql::tb_prevClick;
        break;
    case Qt::Key_F7:
        cmd = &Tf_sql::tb_nextClick;
        break;
    case Qt::Key_F8:
        cmd = &Tf_sql::tb_clrClick;
        break;
    case Qt::Key_F9:
        cmd = &Tf_sql::tb_openClick;
        break;
    case Qt::Key_F10:
        cmd = &Tf_sql::tb_saveClick;
        break;
    default:
        return false;
    }
    // Taken here, at its first receiver, so the key cannot run the command again on its way up to
    // the window; the memo and the grid have no use for these keys.
    (this->*cmd)();
    return true;
}
