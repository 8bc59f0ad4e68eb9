#pragma once
#include "common/fbdb.h"

#include <QFont>
#include <QObject>
#include <functional>
#include <string>
#include <vector>

class ClientDataSet;
class QPaintDevice;
class QPainter;
class QPrinter;
class QWidget;
class RowStore;

// The listing's width of a result column in CP932 bytes: a text column's declared length (the
// connection reports its size in UTF-8 bytes, so that is not used); a column with no declared length
// takes the width of its type's longest text (INTEGER 11, BIGINT 20, DATE 10, TIMESTAMP 19, DOUBLE
// PRECISION 22), never a scan of the rows; blobs and other types rpt_max_free_width.
const int rpt_max_free_width = 255;
int rpt_col_width(const fb::Column& c);
// Each text padded or cut to its width by fix_len_str, each followed by "|".
std::string rpt_line(const std::vector<std::string>& texts, const std::vector<int>& widths);

// The SQL result print: a fixed-width listing of the result the SQL search window shows, with a page
// header on every page (framed title, date and time, page number, field names, a rule) and one line
// per row. Painted on A4 portrait in a fixed-pitch Japanese font, where a double-byte character takes
// two half-width cells. The grid holds only the rows it has shown, so the print runs the window's
// statement again on a cursor of its own and paints page by page.
class Tqr_sql : public QObject {
    Q_OBJECT
public:
    // A listing above this many pages is printed straight to the printer or PDF, without a preview.
    static constexpr int preview_max_pages = 500;

    explicit Tqr_sql(const ClientDataSet& ds, QObject* parent = nullptr);
    ~Tqr_sql() override;

    // Asked between pages (window messages are handled there); false cancels the print.
    void set_go_on(std::function<bool()> fn) { go_on_ = std::move(fn); }

    // Takes the column widths from the dataset's columns, and the header's field names and time;
    // print() and preview() do this themselves.
    void prepare();
    const std::vector<int>& widths() const { return w_; }
    // The field-name line of each page header and the value line of one row (NULL prints as blanks).
    std::string qrb_headerBeforePrint() const;
    std::string qrb_dtlBeforePrint(const fb::Row& row) const;

    // Paints every page on printer from the statement's first row, page by page; an empty result
    // still prints its header. Returns the number of pages (0 when the printer could not be started,
    // the statement failed, the print was cancelled, or the cursor ended before its last row, which
    // is shown).
    int print(QPrinter* printer);
    // The preview, which draws only the page shown, from which the user prints; above
    // preview_max_pages pages the print dialog instead, and the listing straight to its printer.
    // False when the rows could not be read whole (as print) or that straight print failed.
    bool preview(QWidget* parent);

    // Rows a page holds on printer.
    static int rows_per_page(QPrinter& printer);
    // Paints page pg (from 0) of rows on dev, whose page area is area.
    void paint_page(QPainter& p, QPaintDevice* dev, const QRectF& area, size_t pg, const std::vector<std::string>& lines) const;

    // A4 portrait, margins in millimetres.
    static void setup_page(QPrinter& printer);
    static QFont report_font();

private:
    bool go_on() const { return !go_on_ || go_on_(); }
    const ClientDataSet& ds_;
    std::vector<int> w_;
    std::string fields_, stamp_; // the page header's field names and time, taken by prepare()
    std::function<bool()> go_on_;
};

// The report, created once by the main window's print command and kept.
extern Tqr_sql* qr_sql;
