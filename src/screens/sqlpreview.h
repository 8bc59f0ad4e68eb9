#pragma once
#include "common/rowstore.h"

#include <QDialog>

class QLabel;
class QPrinter;
class QToolButton;
class Tqr_sql;

// The SQL result print's preview: one page at a time, drawn when it is shown from that page's first
// row, with buttons to page through and to print.
class TSqlPreview : public QDialog {
    Q_OBJECT
public:
    TSqlPreview(const Tqr_sql& report, const RowStore& rows, size_t per_page, QPrinter& printer,
        QWidget* parent = nullptr);

    int pages() const;
    int page() const { return page_; }
    // Shows page pg (from 0), drawing it alone.
    void show_page(int pg);

    QLabel* view = nullptr;
    QLabel* page_no = nullptr;
    QToolButton *tb_first = nullptr, *tb_prior = nullptr, *tb_next = nullptr, *tb_last = nullptr;
    QToolButton* tb_print = nullptr;

signals:
    void print_requested();

private:
    const Tqr_sql& report_;
    const RowStore& rows_;
    size_t per_page_;
    QPrinter& printer_;
    int page_ = 0;
};
