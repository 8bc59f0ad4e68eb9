/*
 * Prints or previews a query result as a fixed-width listing laid out in half-width cells.
 * prepare() comes first: it fixes the column widths, the field-name line and the time stamp that
 * all pages of one listing share. print() then fetches a page of rows, paints it and repeats,
 * holding one page in memory. preview() instead collects the rows up to a limit and gives them to
 * a dialog that calls paint_page() for the page shown. Both outputs take their measures from
 * geom_of(), and both ask go_on() between fetches so that a long run can be cancelled.
 */
#include "screens/sqlreport.h"

#include "common/clientdataset.h"
#include "common/clock.h"
#include "common/dblock.h"
#include "common/fbcursor.h"
#include "common/helpers.h"
#include "common/msgbox.h"
#include "common/rowstore.h"
#include "common/sqlexec.h"
#include "common/textconv.h"
#include "screens/sqlpreview.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <algorithm>
#include <cmath>

Tqr_sql* qr_sql = nullptr;

namespace {

// The byte count comes from the lead byte alone. A stray continuation byte counts as 1, so a loop
// over malformed text still moves forward.
size_t utf8_len(unsigned char c)
{
    return c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
}

// Draws a line cell by cell from x, a character as many half-width cells as its CP932 bytes, so the
// columns line up whatever the font's own advances; nothing is drawn past right.
void draw_cells(QPainter& p, double x, double baseline, const std::string& text, double cell, double right)
{
    for (size_t i = 0; i < text.size();) {
        // Limited to the bytes left, in case the text ends inside a character.
        size_t n = std::min(utf8_len((unsigned char)text[i]), text.size() - i);
        std::string_view ch(text.data() + i, n);
        i += n;
        double w = cp932_width(ch) * cell;
        // The 0.01 absorbs rounding in the summed widths, so a character that ends exactly at the
        // edge is still drawn. One that would cross it ends the line.
        if (x + w > right + 0.01)
            break;
        if (ch != " ")
            p.drawText(QPointF(x, baseline), QString::fromUtf8(ch.data(), (qsizetype)ch.size()));
        x += w;
    }
}

const char* const msg_cut_short = "結果の読み込みが途中で終わったため、印刷を中止しました。";

// The cursor ended before its last row: the connections were closed under it (a restore).
bool cut_short(const fb::Cursor& cur)
{
    // A cursor that was never opened may look the same, so callers ask this only when they opened
    // one.
    return !cur.active() && !cur.complete();
}

} // namespace

int rpt_col_width(const fb::Column& c)
{
    // A text column without a declared length falls through to the default width.
    if (c.char_len > 0 && (c.type == SQL_TEXT || c.type == SQL_VARYING))
        return c.char_len;
    // Room for the longest value, sign included: -32768 takes 6, -9223372036854775808 takes 20 and
    // "false" 5.
    switch (c.type) {
    case SQL_SHORT:
        return 6;
    case SQL_LONG:
        return 11;
    case SQL_INT64:
        return 20;
    case SQL_FLOAT:
        return 15;
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return 22;
    case SQL_TYPE_DATE:
        return 10;
    case SQL_TYPE_TIME:
        return 8;
    case SQL_TIMESTAMP:
        return 19;
    case SQL_BOOLEAN:
        return 5;
    default:
        return rpt_max_free_width;
    }
}

std::string rpt_line(const std::vector<std::string>& texts, const std::vector<int>& widths)
{
    std::string s;
    // Stops at the shorter list, so before prepare() has set the widths a line comes out empty.
    // Widths 3 and 5 give 3 + 1 + 5 + 1 = 10 bytes.
    for (size_t i = 0; i < texts.size() && i < widths.size(); ++i) {
        s += fix_len_str(texts[i], widths[i]);
        s += '|';
    }
    return s;
}

Tqr_sql::Tqr_sql(const ClientDataSet& ds, QObject* parent)
    : QObject(parent)
    , ds_(ds)
{
}

Tqr_sql::~Tqr_sql()
{
    // Clears the global only when it points to this object; another report's pointer stays.
    if (qr_sql == this)
        qr_sql = nullptr;
}

void Tqr_sql::prepare()
{
    // The same report serves many listings, so old widths go first. The new ones must be complete
    // before the header line is built, since that is cut to them.
    w_.clear();
    for (const fb::Column& c : ds_.columns())
        w_.push_back(rpt_col_width(c));
    // one header for every page of this listing
    fields_ = qrb_headerBeforePrint();
    stamp_ = now_local().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss")).toStdString();
}

std::string Tqr_sql::qrb_headerBeforePrint() const
{
    std::vector<std::string> names;
    for (const auto& c : ds_.columns())
        names.push_back(c.name);
    return rpt_line(names, w_);
}

std::string Tqr_sql::qrb_dtlBeforePrint(const fb::Row& row) const
{
    std::vector<std::string> vals;
    for (const auto& v : row)
        vals.push_back(v ? *v : std::string());
    return rpt_line(vals, w_);
}

QFont Tqr_sql::report_font()
{
    QFont f;
    f.setFamilies({ "IPAGothic", "Noto Sans Mono CJK JP", "monospace" });
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    f.setPointSizeF(9);
    return f;
}

// Must run before the rows per page are computed, as they depend on the printable area. print()
// does not call it and takes the printer's page as it is.
void Tqr_sql::setup_page(QPrinter& printer)
{
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
}

namespace {

// Header band: the framed title with date and time and page number on its line, the field names
// under them, the rule at the band's bottom; then the detail lines.
struct Geom {
    double cell, lh, ascent, pad, pen, box_h, fld_top, band_h;
    size_t per_page;
};

// All measures are in dev's own units, so the same formulas serve a high-resolution printer and
// the preview image. A line height of 16 gives pad 4, box_h 24, fld_top 28 and band_h 48.
Geom geom_of(QPaintDevice* dev, const QRectF& area)
{
    const QFontMetricsF fm(Tqr_sql::report_font(), dev);
    Geom g;
    g.cell = fm.horizontalAdvance(QLatin1Char('0'));
    g.lh = fm.lineSpacing();
    g.ascent = fm.ascent();
    g.pad = g.lh * 0.25;
    g.pen = std::max(1.0, dev->logicalDpiY() / 144.0); // a thin line, about half a point
    g.box_h = g.lh + 2 * g.pad;
    g.fld_top = g.box_h + g.pad;
    g.band_h = g.fld_top + g.lh + g.pad;
    // A height of 1000 with those measures holds floor((1000 - 48 - 4) / 16) = 59 rows. The
    // minimum of 1 keeps the fetch loop advancing on a tiny page.
    g.per_page = (size_t)std::max(1.0, std::floor((area.height() - g.band_h - g.pad) / g.lh));
    return g;
}

QRectF printer_area(QPrinter& printer)
{
    // Starts at (0, 0) because a painter on a QPrinter has its origin at the printable area's
    // corner unless full-page mode is set.
    return QRectF(QPointF(0, 0), printer.pageLayout().paintRectPixels(printer.resolution()).size());
}

} // namespace

int Tqr_sql::rows_per_page(QPrinter& printer)
{
    return (int)geom_of(&printer, printer_area(printer)).per_page;
}

void Tqr_sql::paint_page(
    QPainter& p, QPaintDevice* dev, const QRectF& area, size_t pg, const std::vector<std::string>& lines) const
{
    const Geom g = geom_of(dev, area);
    const std::string& stamp = stamp_;
    const std::string title = " Quillmark ";
    p.setFont(report_font());
    QPen line_pen(Qt::black);
    line_pen.setWidthF(g.pen);
    p.setPen(line_pen);
    p.drawRect(QRectF(0, 0, cp932_width(title) * g.cell, g.box_h));
    draw_cells(p, 0, g.pad + g.ascent, title, g.cell, area.right());
    const std::string no = std::to_string(pg + 1);
    const double no_w = 6 * g.cell; // the page number, right-aligned at the far right
    draw_cells(p, area.right() - cp932_width(no) * g.cell, g.pad + g.ascent, no, g.cell, area.right());
    // The stamp ends six cells before the right edge whatever the page number's length, so it
    // stays in place from page 9 to page 10.
    draw_cells(p, area.right() - no_w - cp932_width(stamp) * g.cell, g.pad + g.ascent, stamp, g.cell, area.right());
    draw_cells(p, 0, g.fld_top + g.ascent, fields_, g.cell, area.right());
    p.drawLine(QPointF(0, g.band_h), QPointF(area.right(), g.band_h));
    double y = g.band_h + g.pad;
    // Lines are not checked against the bottom of the area; the caller passes no more than a page
    // holds.
    for (const std::string& line : lines) {
        draw_cells(p, 0, y + g.ascent, line, g.cell, area.right());
        y += g.lh;
    }
}

int Tqr_sql::print(QPrinter* printer)
{
    prepare();
    // Without a result (none run, or cleared) the listing is its header alone.
    fb::Cursor cur(ds_.connection());
    const bool reads = ds_.active();
    if (reads && !open_cursor(cur, ds_.command_text()))
        return 0;
    QPainter p;
    if (!p.begin(printer))
        return 0;
    const QRectF area = printer_area(*printer);
    const size_t per_page = (size_t)rows_per_page(*printer);
    std::vector<std::string> lines;
    int pages = 0;
    for (;;) {
        lines.clear();
        // One page's rows per fetch. This and the later failures abort the print job instead of
        // ending it normally.
        if (!fetch_cursor(cur, per_page, [&](const fb::Row& r) { lines.push_back(qrb_dtlBeforePrint(r)); })) {
            printer->abort();
            return 0;
        }
        // Tested before painting, so that a batch broken off midway is not printed as if it were
        // the last page.
        if (reads && cut_short(cur)) {
            printer->abort();
            msg_box(msg_cut_short);
            return 0;
        }
        // When the rows fill the last page exactly, the cursor may still be active and the next
        // fetch brings nothing; this avoids a page with only a header. The test on pages lets an
        // empty result print its one header page.
        if (lines.empty() && pages > 0)
            break;
        // The printer already stands on a first page after begin(), so a new one is started only
        // between pages.
        if (pages > 0)
            printer->newPage();
        paint_page(p, printer, area, (size_t)pages, lines);
        ++pages;
        if (!cur.active())
            break;
        if (!go_on()) {
            printer->abort();
            return 0;
        }
    }
    p.end();
    return pages;
}

bool Tqr_sql::preview(QWidget* parent)
{
    prepare();
    QPrinter printer(QPrinter::HighResolution);
    setup_page(printer);
    const size_t per_page = (size_t)rows_per_page(printer);
    // With 60 rows a page the limit is 30000, and the loop below stops at 30001.
    const size_t limit = per_page * preview_max_pages;
    // The rows of at most preview_max_pages pages are held; one more tells the listing is longer.
    RowStore rows;
    rows.reset(ds_.columns().size());
    fb::Cursor cur(ds_.connection());
    const bool reads = ds_.active();
    if (reads && !open_cursor(cur, ds_.command_text()))
        return false;
    while (cur.active() && rows.size() <= limit) {
        // The step shrinks near the end: with 29900 of 30000 rows held, at most 101 more are asked
        // for.
        if (!fetch_cursor(cur, std::min<size_t>(ClientDataSet::fetch_step, limit + 1 - rows.size()),
                [&](const fb::Row& r) { rows.append(r); }))
            return false;
        if (cur.active() && !go_on())
            return false;
    }
    if (reads && cut_short(cur)) {
        msg_box(msg_cut_short);
        return false;
    }
    // The rows are in memory now, so no cursor stays open while the user looks at the preview.
    cur.close();
    auto print_all = [this, &printer, parent] {
        QPrintDialog dlg(&printer, parent);
        // Dismissing the print dialog counts as success; only a print that returns 0 pages gives
        // false.
        return dlg.exec() != QDialog::Accepted || print(&printer) > 0;
    };
    if (rows.size() > limit)
        return print_all(); // too long to page through: straight to the printer or PDF
    // Declared after rows and printer, so it is destroyed before the objects it refers to. That
    // also ends the connection to print_all, which holds printer by reference.
    TSqlPreview dlg(*this, rows, per_page, printer, parent);
    connect(&dlg, &TSqlPreview::print_requested, this, print_all);
    dlg.exec();
    return true;
}
