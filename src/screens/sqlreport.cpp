#include "screens/sqlreport.h"

#include "common/clientdataset.h"
#include "common/clock.h"
#include "common/helpers.h"
#include "common/textconv.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <algorithm>
#include <cmath>

Tqr_sql* qr_sql = nullptr;

namespace {

size_t utf8_len(unsigned char c)
{
    return c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
}

// Draws a line cell by cell from x, a character as many half-width cells as its CP932 bytes, so the
// columns line up whatever the font's own advances; nothing is drawn past right.
void draw_cells(QPainter& p, double x, double baseline, const std::string& text, double cell, double right)
{
    for (size_t i = 0; i < text.size();) {
        size_t n = std::min(utf8_len((unsigned char)text[i]), text.size() - i);
        std::string_view ch(text.data() + i, n);
        i += n;
        double w = cp932_width(ch) * cell;
        if (x + w > right + 0.01)
            break;
        if (ch != " ")
            p.drawText(QPointF(x, baseline), QString::fromUtf8(ch.data(), (qsizetype)ch.size()));
        x += w;
    }
}

} // namespace

int rpt_col_width(const ClientDataSet& ds, size_t i)
{
    const fb::Column& c = ds.columns().at(i);
    if (c.char_len > 0 && (c.type == SQL_TEXT || c.type == SQL_VARYING))
        return c.char_len;
    int w = cp932_width(c.name);
    for (size_t r = 0; r < ds.row_count(); ++r) {
        const fb::Row& row = ds.row(r);
        if (i < row.size() && row[i])
            w = std::max(w, cp932_width(*row[i]));
    }
    return std::clamp(w, 1, rpt_max_free_width);
}

std::string rpt_line(const std::vector<std::string>& texts, const std::vector<int>& widths)
{
    std::string s;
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
    if (qr_sql == this)
        qr_sql = nullptr;
}

void Tqr_sql::prepare()
{
    w_.clear();
    for (size_t i = 0; i < ds_.columns().size(); ++i)
        w_.push_back(rpt_col_width(ds_, i));
}

std::string Tqr_sql::qrb_headerBeforePrint() const
{
    std::vector<std::string> names;
    for (const auto& c : ds_.columns())
        names.push_back(c.name);
    return rpt_line(names, w_);
}

std::string Tqr_sql::qrb_dtlBeforePrint(size_t row) const
{
    std::vector<std::string> vals;
    if (row < ds_.row_count())
        for (const auto& v : ds_.row(row))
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

void Tqr_sql::setup_page(QPrinter& printer)
{
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
}

int Tqr_sql::print(QPrinter* printer)
{
    prepare();
    QPainter p;
    if (!p.begin(printer))
        return 0;
    const QFont font = report_font();
    p.setFont(font);
    const QFontMetricsF fm(font, printer);
    const double cell = fm.horizontalAdvance(QLatin1Char('0'));
    const double lh = fm.lineSpacing();
    const QRectF area(QPointF(0, 0), printer->pageLayout().paintRectPixels(printer->resolution()).size());
    const double pad = lh * 0.25;
    const double pen = std::max(1.0, printer->resolution() / 144.0); // a thin line, about half a point
    const std::string stamp = now_local().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss")).toStdString();
    const std::string title = " Quillmark ";
    const std::string fields = qrb_headerBeforePrint();

    // Header band: the framed title with date and time and page number on its line, the field names
    // under them, the rule at the band's bottom.
    const double box_h = lh + 2 * pad;
    const double fld_top = box_h + pad;
    const double band_h = fld_top + lh + pad;
    const size_t per_page = (size_t)std::max(1.0, std::floor((area.height() - band_h - pad) / lh));
    const size_t rows = ds_.row_count();
    const size_t pages = rows == 0 ? 1 : (rows + per_page - 1) / per_page;

    QPen line_pen(Qt::black);
    line_pen.setWidthF(pen);
    for (size_t pg = 0; pg < pages; ++pg) {
        if (pg > 0)
            printer->newPage();
        p.setPen(line_pen);
        p.drawRect(QRectF(0, 0, cp932_width(title) * cell, box_h));
        draw_cells(p, 0, pad + fm.ascent(), title, cell, area.right());
        const std::string no = std::to_string(pg + 1);
        const double no_w = 6 * cell; // the page number, right-aligned at the far right
        draw_cells(p, area.right() - cp932_width(no) * cell, pad + fm.ascent(), no, cell, area.right());
        draw_cells(p, area.right() - no_w - cp932_width(stamp) * cell, pad + fm.ascent(), stamp, cell, area.right());
        draw_cells(p, 0, fld_top + fm.ascent(), fields, cell, area.right());
        p.drawLine(QPointF(0, band_h), QPointF(area.right(), band_h));

        double y = band_h + pad;
        for (size_t r = pg * per_page; r < rows && r < (pg + 1) * per_page; ++r) {
            draw_cells(p, 0, y + fm.ascent(), qrb_dtlBeforePrint(r), cell, area.right());
            y += lh;
        }
    }
    p.end();
    return (int)pages;
}

void Tqr_sql::preview(QWidget* parent)
{
    QPrinter printer(QPrinter::HighResolution);
    setup_page(printer);
    QPrintPreviewDialog dlg(&printer, parent);
    connect(&dlg, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* pr) { print(pr); });
    dlg.exec();
}
