#pragma once
#include "common/fbdb.h"

#include <QFont>
#include <QObject>
#include <string>
#include <vector>

class ClientDataSet;
class QPrinter;
class QWidget;

// The listing's width of a result column in CP932 bytes: a text column's declared length (the
// connection reports its size in UTF-8 bytes, so that is not used); a column with no declared length
// (numbers, dates, aggregates, blobs) takes the width of its widest text, name or value, up to
// rpt_max_free_width.
const int rpt_max_free_width = 255;
int rpt_col_width(const ClientDataSet& ds, size_t i);
// Each text padded or cut to its width by fix_len_str, each followed by "|".
std::string rpt_line(const std::vector<std::string>& texts, const std::vector<int>& widths);

// The SQL result print: a fixed-width listing of the rows last opened in the SQL search window, with a
// page header on every page (framed title, date and time, page number, field names, a rule) and one
// line per row. Painted on A4 portrait in a fixed-pitch Japanese font, where a double-byte character
// takes two half-width cells.
class Tqr_sql : public QObject {
    Q_OBJECT
public:
    explicit Tqr_sql(const ClientDataSet& ds, QObject* parent = nullptr);
    ~Tqr_sql() override;

    // Takes the column widths from the dataset as it is now; print() does this itself.
    void prepare();
    const std::vector<int>& widths() const { return w_; }
    // The field-name line of each page header and the value line of one row (NULL prints as blanks).
    std::string qrb_headerBeforePrint() const;
    std::string qrb_dtlBeforePrint(size_t row) const;

    // Paints every page on printer from the dataset's first row; an empty result still prints its
    // header. Returns the number of pages (0 when the printer could not be started).
    int print(QPrinter* printer);
    // The preview window, from which the user prints.
    void preview(QWidget* parent);

    // A4 portrait, margins in millimetres.
    static void setup_page(QPrinter& printer);
    static QFont report_font();

private:
    const ClientDataSet& ds_;
    std::vector<int> w_;
};

// The report, created once by the main window's print command and kept.
extern Tqr_sql* qr_sql;
