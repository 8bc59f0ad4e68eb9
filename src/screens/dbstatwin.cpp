/*
 * Fills a five-column list by walking the rows of TBMNG on one query and running a figures query
 * on a second one for each row whose first flag is set. The walk runs on the GUI thread and
 * handles events between rows, so a click, F5 or a close can re-enter the window in the middle of
 * it. A generation counter, a closing mark and the global abort flag tell the walk after each such
 * point whether it may go on. The first fill is started by a timer after the first show; later
 * ones come from the toolbar or F5.
 */
#include "screens/dbstatwin.h"

#include "common/appstate.h"
#include "common/dblock.h"
#include "common/dm.h"
#include "common/helpers.h"
#include "common/settings.h"
#include "common/sqlexec.h"
#include "screens/mdichild.h"
#include "screens/tbname.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QPointer>
#include <QStyle>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

Tf_dbstat* f_dbstat = nullptr;
bool dbstat_abort_f = false;

namespace {

// The three arrays run in parallel, one entry per column. The constructor's column count and the
// column numbers used by refresh_dbstat must match them.
const char* const titles[] = { "テーブル番号", "テーブル名", "データ件数", "最終更新日", "データ期間" };
const int widths[] = { 84, 200, 80, 80, 150 };
const Qt::Alignment aligns[] = { Qt::AlignLeft, Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter, Qt::AlignHCenter };

// The index counts from 0, and a string too short for it reads as not set: "101" sets 0 and 2,
// while "1" sets only 0.
bool flag(const std::string& f, size_t i)
{
    return i < f.size() && f[i] == '1';
}

QTableWidgetItem* cell(const QString& text, int col)
{
    auto* it = new QTableWidgetItem(text);
    it->setTextAlignment(aligns[col] | Qt::AlignVCenter);
    return it;
}

} // namespace

// With a comma as separator "1234567" becomes "1,234,567" with one blank in front. A longer result
// is not cut, and empty text gives a 0 after nine blanks.
QString dbstat_count_text(const std::string& cnt)
{
    bool ok = false;
    qlonglong n = QString::fromStdString(cnt).toLongLong(&ok);
    if (!ok)
        n = 0;
    // The C locale leaves the groups out unless told; the count always has them.
    QLocale loc;
    loc.setNumberOptions(loc.numberOptions() & ~QLocale::OmitGroupSeparator);
    return loc.toString(n).rightJustified(10, ' ');
}

// Flags "110" give the count and MAX(DATMKDT) but no OPDT columns. refresh_dbstat reads the
// aliases back and must test the same flags, or it would ask for a column that was not selected.
std::string dbstat_sql(const std::string& tbnm, const std::string& tbstatf)
{
    std::string s = "SELECT COUNT(*) CNT";
    if (flag(tbstatf, 1))
        s += ",MAX(DATMKDT) MAX_DATMKDT";
    if (flag(tbstatf, 2))
        s += ",MIN(OPDT) MIN_OPDT,MAX(OPDT) MAX_OPDT";
    // TBMNG's rows can be edited by the user: the name goes in as an identifier only.
    return s + " FROM " + tbnm_ident(tbnm);
}

Tf_dbstat::Tf_dbstat(QWidget* parent)
    : QMdiSubWindow(parent)
{
    f_dbstat = this;
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromUtf8("データベース状況"));

    auto* body = new QWidget(this);
    auto* lay = new QVBoxLayout(body);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    toolbar = new QToolBar(body);
    toolbar->setIconSize(QSize(16, 16));
    auto add = [&](QStyle::StandardPixmap img, const char* hint, void (Tf_dbstat::*slot)()) {
        QAction* a = toolbar->addAction(style()->standardIcon(img), QString());
        a->setToolTip(QString::fromUtf8(hint));
        connect(a, &QAction::triggered, this, slot);
        // The cursor is set on the button the toolbar made for the action, since an action itself
        // has none.
        if (QWidget* w = toolbar->widgetForAction(a))
            w->setCursor(Qt::PointingHandCursor);
        return a;
    };
    tb_refresh = add(QStyle::SP_BrowserReload, "最新の情報に更新(F5)", &Tf_dbstat::tb_refreshClick);
    toolbar->addSeparator();
    tb_abort = add(QStyle::SP_BrowserStop, "状況表示中止", &Tf_dbstat::tb_abortClick);
    lay->addWidget(toolbar);

    lv_dbstat = new QTableWidget(0, 5, body);
    lv_dbstat->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lv_dbstat->setSelectionBehavior(QAbstractItemView::SelectRows);
    lv_dbstat->setSelectionMode(QAbstractItemView::SingleSelection);
    lv_dbstat->setShowGrid(true);
    lv_dbstat->setWordWrap(false);
    lv_dbstat->verticalHeader()->hide();
    lv_dbstat->horizontalHeader()->setStretchLastSection(false);
    lv_dbstat->horizontalHeader()->setHighlightSections(false);
    QFont mono;
    mono.setFamilies({ "IPAGothic", "Noto Sans Mono CJK JP", "monospace" });
    mono.setStyleHint(QFont::TypeWriter);
    mono.setFixedPitch(true);
    lv_dbstat->setFont(mono);
    lv_dbstat->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    lv_dbstat->verticalHeader()->setDefaultSectionSize(QFontMetrics(mono).height() + 4);
    for (int c = 0; c < 5; ++c) {
        auto* h = new QTableWidgetItem(QString::fromUtf8(titles[c]));
        h->setTextAlignment(aligns[c] | Qt::AlignVCenter);
        lv_dbstat->setHorizontalHeaderItem(c, h);
        lv_dbstat->setColumnWidth(c, widths[c]);
    }
    lay->addWidget(lv_dbstat, 1);
    setWidget(body);
    resize(640, 480);

    tm_dbstat.setInterval(1000);
    connect(&tm_dbstat, &QTimer::timeout, this, &Tf_dbstat::tm_dbstatTimer);

    // Key presses go to the focused widget, so the filter sits on the application and eventFilter
    // picks out those inside this window.
    qApp->installEventFilter(this);
}

Tf_dbstat::~Tf_dbstat()
{
    closing_ = true;
    // Deletion follows the close later, and a new window may have taken the pointer by then; only
    // the window's own entry is cleared.
    if (f_dbstat == this)
        f_dbstat = nullptr;
}

// Each call takes a new number in gen_. If F5 starts refresh 2 from within refresh 1's event
// handling, 2 runs first, and 1 then finds gen_ at 2 and returns without touching the new rows.
void Tf_dbstat::refresh_dbstat()
{
    const unsigned gen = ++gen_;
    QPointer<Tf_dbstat> self(this);
    // Events handled below may start another refresh, close or even free this window, or shut the
    // program down; whatever happened, this refresh must not touch the list or the database again.
    auto goes_on = [&] { return self && self->gen_ == gen && !self->closing_ && !dbstat_abort_f && run_stat < 9; };

    // Clearing the flag cannot revive an older, aborted refresh, because gen_ has already moved
    // on.
    dbstat_abort_f = false;
    lv_dbstat->setRowCount(0);
    if (!goes_on() || !dm)
        return;
    fb::Query& q1 = dm->sq_dbstat1;
    // The table walk on q1 stays open while q2 is reopened for each table, so one query could not
    // serve both.
    fb::Query& q2 = dm->sq_dbstat2;
    bool ok = open_sql(q1, "SELECT * FROM TBMNG ORDER BY TBNO");
    if (!goes_on() || !ok)
        return;
    while (!q1.eof()) {
        const std::string flags = q1.field_str("TBSTATF");
        if (flag(flags, 0)) {
            const std::string tbnm = q1.field_str("TBNM");
            const int r = lv_dbstat->rowCount();
            // The row is added before its figures are asked for: if that query fails, number and
            // name stay with the other cells empty.
            lv_dbstat->insertRow(r);
            lv_dbstat->setItem(r, 0, cell(QString::fromStdString(q1.field_str("TBNO")), 0));
            lv_dbstat->setItem(r, 1, cell(QString::fromStdString(q1.field_str("TBNMJ") + "(" + tbnm + ")"), 1));
            bool got = open_sql(q2, dbstat_sql(tbnm, flags));
            if (!goes_on())
                return;
            if (got && !q2.eof()) {
                lv_dbstat->setItem(r, 2, cell(dbstat_count_text(q2.field_str("CNT")), 2));
                std::string mk = flag(flags, 1) ? ymd_slash(q2.field_str("MAX_DATMKDT")) : "－";
                lv_dbstat->setItem(r, 3, cell(QString::fromStdString(mk), 3));
                std::string op = flag(flags, 2)
                    ? ymd_slash(q2.field_str("MIN_OPDT")) + "～" + ymd_slash(q2.field_str("MAX_OPDT"))
                    : "－";
                lv_dbstat->setItem(r, 4, cell(QString::fromStdString(op), 4));
            }
        }
        // Runs for unmarked tables as well, so abort and close are noticed during a long stretch
        // of them.
        QCoreApplication::processEvents();
        if (!goes_on())
            return;
        // Taken only after the events are handled, so no handler runs while this guard is held; it
        // is released at the end of each pass.
        DbLockGuard lk;
        q1.next();
    }
}

void Tf_dbstat::tm_dbstatTimer()
{
    // The timer repeats, so without the stop the list would refill every second. It comes first
    // because the refresh handles events and could meet the next timeout.
    tm_dbstat.stop();
    refresh_dbstat();
}

void Tf_dbstat::tb_refreshClick()
{
    refresh_dbstat();
}

void Tf_dbstat::tb_abortClick()
{
    // Only raises the flag: the running refresh returns at its next check, and the rows already
    // filled stay.
    dbstat_abort_f = true;
}

void Tf_dbstat::showEvent(QShowEvent* e)
{
    QMdiSubWindow::showEvent(e);
    // Also sent when the window is restored from minimised: the delayed first refresh runs once.
    if (shown_)
        return;
    shown_ = true;
    lv_dbstat->setRowCount(0);
    tm_dbstat.start();
}

void Tf_dbstat::closeEvent(QCloseEvent* e)
{
    // The bounds are taken before the base class handles the close, but stored only if it is
    // accepted. A refused close leaves a running refresh and the settings alone.
    TChildPlace p = mdi_child_bounds(this);
    QMdiSubWindow::closeEvent(e);
    if (!e->isAccepted())
        return;
    // A refresh under way stops before it touches the list again (the window is freed later).
    closing_ = true;
    dbstat_abort_f = true;
    // Covers a close within the first second, when the first refresh is still waiting.
    tm_dbstat.stop();
    settings_edit([&](TSettings& s) {
        mdi_child_store(p, s.dbstat_left, s.dbstat_top, s.dbstat_width, s.dbstat_height);
    });
}

bool Tf_dbstat::eventFilter(QObject* obj, QEvent* e)
{
    // The filter sees every event of the application. Key presses also pass through window objects
    // that are not widgets, hence the type test before the cast below.
    if (e->type() != QEvent::KeyPress || !obj->isWidgetType())
        return false;
    if (static_cast<QKeyEvent*>(e)->key() != Qt::Key_F5)
        return false;
    auto* w = static_cast<QWidget*>(obj);
    if (w != this && !isAncestorOf(w))
        return false;
    // Taken at its first receiver, so it refreshes once.
    tb_refreshClick();
    return true;
}
