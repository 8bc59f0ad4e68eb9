/*
 * Shows a held result one page at a time by having the report paint it into an image. A page turn
 * goes through show_page(), which clamps the number, formats that page's rows, paints them and
 * updates the buttons. The report, the rows and the printer are held by reference and must outlive
 * the dialog. The rows per page come from the caller, so that pages break as on the printer. The
 * print button only emits a signal; the receiver does the printing.
 */
#include "screens/sqlpreview.h"

#include "screens/screenfit.h"
#include "screens/sqlreport.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The page is drawn at about screen size.
constexpr double preview_dpi = 96.0;
}

TSqlPreview::TSqlPreview(const Tqr_sql& report, const RowStore& rows, size_t per_page, QPrinter& printer,
    QWidget* parent)
    : QDialog(parent)
    , report_(report)
    , rows_(rows)
    , per_page_(per_page ? per_page : 1)
    , printer_(printer)
{
    setWindowTitle(QString::fromUtf8("印刷プレビュー"));
    auto* lay = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    auto button = [&](QStyle::StandardPixmap img, const char* hint) {
        auto* b = new QToolButton(this);
        b->setIcon(style()->standardIcon(img));
        b->setToolTip(QString::fromUtf8(hint));
        bar->addWidget(b);
        return b;
    };
    tb_first = button(QStyle::SP_MediaSkipBackward, "最初のページ");
    tb_prior = button(QStyle::SP_MediaSeekBackward, "前のページ");
    page_no = new QLabel(this);
    bar->addWidget(page_no);
    tb_next = button(QStyle::SP_MediaSeekForward, "次のページ");
    tb_last = button(QStyle::SP_MediaSkipForward, "最後のページ");
    tb_print = button(QStyle::SP_DialogSaveButton, "印刷");
    bar->addStretch(1);
    lay->addLayout(bar);
    auto* scroll = new QScrollArea(this);
    view = new QLabel(scroll);
    scroll->setWidget(view);
    scroll->setAlignment(Qt::AlignHCenter);
    lay->addWidget(scroll, 1);
    connect(tb_first, &QToolButton::clicked, this, [this] { show_page(0); });
    connect(tb_prior, &QToolButton::clicked, this, [this] { show_page(page_ - 1); });
    connect(tb_next, &QToolButton::clicked, this, [this] { show_page(page_ + 1); });
    connect(tb_last, &QToolButton::clicked, this, [this] { show_page(pages() - 1); });
    connect(tb_print, &QToolButton::clicked, this, &TSqlPreview::print_requested);
    resize(860, 900);
    fit_to_screen(this);
    // Comes last because it writes to the labels and buttons created above.
    show_page(0);
}

int TSqlPreview::pages() const
{
    // Rounds up: 101 rows at 50 a page make 3 pages. No rows still make one page, which shows the
    // header. The constructor raises a zero per_page_ to 1, so the division is defined.
    return rows_.size() == 0 ? 1 : (int)((rows_.size() + per_page_ - 1) / per_page_);
}

void TSqlPreview::show_page(int pg)
{
    // The buttons may pass a page one past either end; it is brought back into range here.
    pg = std::clamp(pg, 0, pages() - 1);
    page_ = pg;
    const QPageLayout layout = printer_.pageLayout();
    // The image covers the whole sheet, margins included; the painter is later shifted to the
    // printable area's corner, so the report can paint from (0, 0).
    const QSize full = layout.fullRectPixels((int)preview_dpi).size();
    const QRect paint = layout.paintRectPixels((int)preview_dpi);
    QImage img(full, QImage::Format_RGB32);
    // The image needs its resolution because the report's font is sized in points and measured on
    // this device: 96 / 0.0254 rounds to 3780 dots per metre.
    img.setDotsPerMeterX((int)std::lround(preview_dpi / 0.0254));
    img.setDotsPerMeterY((int)std::lround(preview_dpi / 0.0254));
    img.fill(Qt::white);
    std::vector<std::string> lines;
    // With 50 rows a page, page 2 takes rows 100 to 149; the last page ends where the rows do.
    for (size_t r = (size_t)pg * per_page_; r < rows_.size() && r < ((size_t)pg + 1) * per_page_; ++r)
        lines.push_back(report_.qrb_dtlBeforePrint(rows_.row(r)));
    {
        // Scoped so that painting has ended before the image is converted to a pixmap.
        QPainter p(&img);
        p.translate(paint.topLeft());
        report_.paint_page(p, &img, QRectF(QPointF(0, 0), paint.size()), (size_t)pg, lines);
    }
    view->setPixmap(QPixmap::fromImage(img));
    // The scroll area does not resize its widget by default, so the label has to take the image's
    // size itself.
    view->resize(img.size());
    page_no->setText(QStringLiteral("%1 / %2").arg(pg + 1).arg(pages()));
    tb_first->setEnabled(pg > 0);
    tb_prior->setEnabled(pg > 0);
    tb_next->setEnabled(pg + 1 < pages());
    tb_last->setEnabled(pg + 1 < pages());
}
