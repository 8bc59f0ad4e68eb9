#include "common/clientdataset.h"
#include "common/clock.h"
#include "common/rowstore.h"
#include "common/sqlexec.h"
#include "screens/sqlpreview.h"
#include "screens/sqlreport.h"
#include "support/dmfixture.h"

#include "common/textconv.h"

#include <QApplication>
#include <QFile>
#include <QTimer>
#include <QLabel>
#include <QToolButton>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace {

TEST(ReportLine, EachFieldCutOrPaddedToItsWidth)
{
    struct Case {
        int width;
        const char* line;
    } cases[] = {
        { 4, "馬名|" },
        { 5, "馬名 |" }, // the half character becomes a blank
        { 6, "馬名馬|" },
        { 8, "馬名馬名|" },
        { 10, "馬名馬名  |" },
        { 0, "|" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(rpt_line({ "馬名馬名" }, { c.width }), c.line) << c.width;
    EXPECT_EQ(rpt_line({ "RCOURSECD", "RNO", "" }, { 2, 2, 3 }), "RC|RN|   |");
    EXPECT_EQ(rpt_line({ "ｶﾅ漢a" }, { 4 }), "ｶﾅ漢|"); // half-width katakana are one byte
}

class Report : public DmFixture {
protected:
    void SetUp() override
    {
        DmFixture::SetUp();
        if (HasFatalFailure())
            return;
        set_clock([] { return QDateTime(QDate(2024, 3, 15), QTime(12, 34, 56)); });
    }
    void TearDown() override
    {
        set_clock(nullptr);
        DmFixture::TearDown();
    }
    void open(const std::string& select) { ASSERT_TRUE(open_cds_sql(dm->scds_sql, select)); }

    // A printed line as pdftotext finds it: the words from left to right with their positions.
    struct Word {
        double x0, x1;
        std::string text;
    };
    using Line = std::vector<Word>;
    using Page = std::vector<Line>;

    // Prints the current result to a PDF and reads back every page's words and their boxes.
    std::vector<Page> print_pages(int* printed, std::function<bool()> go_on = {})
    {
        const QString pdf = tmp.path() + "/r.pdf";
        Tqr_sql rep(dm->scds_sql);
        rep.set_go_on(std::move(go_on));
        {
            QPrinter printer(QPrinter::HighResolution);
            Tqr_sql::setup_page(printer);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            *printed = rep.print(&printer);
        }
        QProcess p;
        p.start("pdftotext", { "-bbox", "-enc", "UTF-8", pdf, "-" });
        p.waitForFinished(30000);
        const QString html = QString::fromUtf8(p.readAllStandardOutput());
        std::vector<Page> pages;
        static const QRegularExpression re(
            R"re(<page |<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="[0-9.]+">([^<]*)</word>)re");
        std::map<long, Line> lines;
        auto flush = [&] {
            if (!lines.empty() || !pages.empty()) {
                Page pg;
                for (auto& [y, l] : lines) {
                    std::sort(l.begin(), l.end(), [](const Word& a, const Word& b) { return a.x0 < b.x0; });
                    pg.push_back(l);
                }
                pages.push_back(pg);
            }
            lines.clear();
        };
        bool any = false;
        for (auto it = re.globalMatch(html); it.hasNext();) {
            auto m = it.next();
            if (m.captured(0) == "<page ") {
                if (any)
                    flush();
                any = true;
                continue;
            }
            QString t = m.captured(4);
            t.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"").replace("&amp;", "&");
            lines[std::lround(m.captured(2).toDouble() * 10)].push_back(
                { m.captured(1).toDouble(), m.captured(3).toDouble(), t.toStdString() });
        }
        if (any)
            flush();
        return pages;
    }

    // The line rebuilt in half-width cells: each word where the page put it, each character as wide as
    // its CP932 bytes. Every word must span exactly that many cells, or the columns would not line up.
    std::string cells(const Line& l, double origin, double cell)
    {
        std::string s;
        int w = 0;
        for (const Word& word : l) {
            int at = (int)std::lround((word.x0 - origin) / cell);
            EXPECT_NEAR(word.x1 - word.x0, cp932_width(word.text) * cell, cell / 10) << word.text;
            if (at > w) {
                s.append((size_t)(at - w), ' ');
                w = at;
            }
            s += word.text;
            w += cp932_width(word.text);
        }
        return s;
    }
    bool have_pdftotext() const { return !QStandardPaths::findExecutable("pdftotext").isEmpty(); }
};

TEST_F(Report, WidthsFromTheDeclaredLength)
{
    sql("INSERT INTO RACEMST (OPDT, RCOURSECD, RNO, RSNM3) VALUES ('20240310', '06', '11', 'aあいう')");
    struct Case {
        const char* select;
        std::vector<int> widths;
        const char* header;
        const char* detail;
    } cases[] = {
        { "SELECT RCOURSECD, RNO FROM RACEMST", { 2, 2 }, "RC|RN|", "06|11|" },
        // six bytes declared, four characters stored: cut at the half character
        { "SELECT RSNM3, OPDT FROM RACEMST", { 6, 8 }, "RSNM3 |OPDT    |", "aあい |20240310|" },
        { "SELECT RSNM6 FROM RACEMST", { 12 }, "RSNM6       |", "            |" }, // NULL prints as blanks
        // no declared length: the width of the type's longest text, whatever the rows hold
        { "SELECT COUNT(*) FROM RACEMST", { 20 }, "COUNT               |", "1                   |" },
        { "SELECT CAST(123456 AS INTEGER) N FROM RDB$DATABASE", { 11 }, "N          |", "123456     |" },
        { "SELECT CAST('2024-03-10' AS DATE) D, CAST('2024-03-10 01:02:03' AS TIMESTAMP) T, "
          "CAST(0.5 AS DOUBLE PRECISION) F FROM RDB$DATABASE",
            { 10, 19, 22 }, "D         |T                  |F                     |",
            "2024-03-10|2024-03-10 01:02:03|0.5                   |" },
        // an ASCII column reports four bytes a character over the connection too
        { "SELECT VOTE0102 FROM VOTETRIF", { 176 }, nullptr, nullptr },
        { "SELECT OPDT || RNO AS K FROM RACEMST", { 10 }, "K         |", "2024031011|" },
    };
    for (const auto& c : cases) {
        open(c.select);
        Tqr_sql rep(dm->scds_sql);
        rep.prepare();
        EXPECT_EQ(rep.widths(), c.widths) << c.select;
        if (c.header) {
            EXPECT_EQ(rep.qrb_headerBeforePrint(), c.header) << c.select;
        }
        if (c.detail) {
            EXPECT_EQ(rep.qrb_dtlBeforePrint(dm->scds_sql.row(0)), c.detail) << c.select;
        }
    }
}

TEST_F(Report, PdfPagesEachWithTheHeader)
{
    if (!have_pdftotext())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    // 36 bytes declared: ASCII filling it, Japanese padded, and one cut at a half character
    const char* names[]
        = { "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", "テストホース", "aテストホーステストホーステストホース" };
    const char* shown[] = { "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", "テストホース                        ",
        "aテストホーステストホーステストホー " };
    for (int i = 0; i < 150; ++i) {
        char no[16];
        std::snprintf(no, sizeof no, "%010d", i);
        sql(std::string("INSERT INTO HORSE (BLDNO, HSNM) VALUES ('") + no + "', '" + names[i % 3] + "')");
    }
    open("SELECT BLDNO, HSNM, BTHDT FROM HORSE ORDER BY BLDNO");
    int printed = 0;
    std::vector<Page> pages = print_pages(&printed);
    ASSERT_GE(printed, 2);
    ASSERT_EQ((int)pages.size(), printed);

    const std::string fields = "BLDNO     |HSNM                                |BTHDT   |";
    int details = 0;
    for (size_t pg = 0; pg < pages.size(); ++pg) {
        const Page& l = pages[pg];
        ASSERT_GE(l.size(), 2u) << pg;
        // the field names start the listing's left edge; their first word gives the cell width
        const Word& first = l[1].front();
        const double origin = first.x0, cell = (first.x1 - first.x0) / cp932_width(first.text);
        EXPECT_EQ(cells(l[1], origin, cell), fields) << pg;
        // the title, date and time, and the page number at the far right, all on the first line
        std::vector<std::string> head;
        for (const Word& w : l[0])
            head.push_back(w.text);
        EXPECT_EQ(head, (std::vector<std::string> { "Quillmark", "2024/03/15", "12:34:56", std::to_string(pg + 1) }));
        EXPECT_NEAR(l[0].front().x0, origin + cell, cell / 10); // " Quillmark " begins with a blank
        EXPECT_NEAR(l[0].back().x1, 595 - origin, cell);
        for (size_t k = 2; k < l.size(); ++k, ++details) {
            char no[16];
            std::snprintf(no, sizeof no, "%010d", details);
            EXPECT_EQ(cells(l[k], origin, cell), std::string(no) + "|" + shown[details % 3] + "|        |")
                << pg << " " << k;
        }
    }
    EXPECT_EQ(details, 150);
}

TEST_F(Report, PreviewDrawsThePageShown)
{
    QPrinter printer(QPrinter::HighResolution);
    Tqr_sql::setup_page(printer);
    const int per_page = Tqr_sql::rows_per_page(printer);
    fill_horses(per_page * 2 + 5);
    open("SELECT BLDNO, HSNM FROM HORSE ORDER BY BLDNO");
    Tqr_sql rep(dm->scds_sql);
    rep.prepare();
    RowStore rows;
    rows.reset(2);
    for (int i = 0; i < per_page * 2 + 5; ++i)
        rows.append({ std::to_string(i), std::string("H") });
    TSqlPreview dlg(rep, rows, (size_t)per_page, printer);
    EXPECT_EQ(dlg.pages(), 3);
    EXPECT_EQ(dlg.page(), 0);
    EXPECT_EQ(dlg.page_no->text(), "1 / 3");
    EXPECT_FALSE(dlg.tb_prior->isEnabled());
    const QImage first = dlg.view->pixmap().toImage();
    dlg.tb_last->click();
    EXPECT_EQ(dlg.page(), 2);
    EXPECT_EQ(dlg.page_no->text(), "3 / 3");
    EXPECT_FALSE(dlg.tb_next->isEnabled());
    EXPECT_NE(dlg.view->pixmap().toImage(), first) << "another page drawn";
    dlg.tb_prior->click();
    EXPECT_EQ(dlg.page(), 1);
    bool asked = false;
    QObject::connect(&dlg, &TSqlPreview::print_requested, [&] { asked = true; });
    dlg.tb_print->click();
    EXPECT_TRUE(asked);
}

// The connections closed and opened again between two steps, as a restore does: the listing's cursor
// ends before its last row, and neither the print nor the preview may pass for whole.
TEST_F(Report, CursorEndedEarlyStopsThePrintAndThePreview)
{
    const std::string cut_msg = "結果の読み込みが途中で終わったため、印刷を中止しました。";
    QPrinter probe(QPrinter::HighResolution);
    Tqr_sql::setup_page(probe);
    const int per_page = Tqr_sql::rows_per_page(probe);
    struct Case {
        const char* what;
        int rows; // the preview reads in steps of fetch_step rows, the print a page at a time
    } cases[] = { { "print", per_page * 3 }, { "preview", (int)ClientDataSet::fetch_step + 5 } };
    for (const auto& c : cases) {
        sql("DELETE FROM HORSE");
        fill_horses(c.rows);
        open("SELECT BLDNO, HSNM FROM HORSE ORDER BY BLDNO");
        int asked = 0;
        auto reconnect = [&] {
            if (++asked == 1) {
                dm->close_connections();
                dm->sc_main.attach(dm->params);
                dm->sc_dbstat.attach(dm->params);
            }
            return true;
        };
        boxes.clear();
        if (std::string(c.what) == "print") {
            int printed = -1;
            std::vector<Page> pages = print_pages(&printed, reconnect);
            EXPECT_EQ(printed, 0) << "reported as printed";
            EXPECT_LE(pages.size(), 1u) << "nothing printed after the cut";
        } else {
            // a preview shown would be closed at once, and noted
            QString shown;
            QTimer closer;
            QObject::connect(&closer, &QTimer::timeout, [&] {
                if (QWidget* m = QApplication::activeModalWidget()) {
                    shown = m->metaObject()->className();
                    m->close();
                }
            });
            closer.start(10);
            Tqr_sql rep(dm->scds_sql);
            rep.set_go_on(reconnect);
            EXPECT_FALSE(rep.preview(nullptr));
            closer.stop();
            EXPECT_EQ(shown, "") << "a part shown as the whole";
        }
        EXPECT_EQ(asked, 1) << c.what;
        EXPECT_EQ(boxes, std::vector<std::string> { cut_msg }) << c.what;
    }
}

TEST_F(Report, EmptyResultPrintsTheHeaderOnly)
{
    if (!have_pdftotext())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    open("SELECT RCOURSECD, RNO, RSNM3 FROM RACEMST");
    int printed = 0;
    std::vector<Page> pages = print_pages(&printed);
    EXPECT_EQ(printed, 1);
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_EQ(pages[0].size(), 2u);
    std::vector<std::string> head;
    for (const Word& w : pages[0][0])
        head.push_back(w.text);
    EXPECT_EQ(head, (std::vector<std::string> { "Quillmark", "2024/03/15", "12:34:56", "1" }));
    const Word& first = pages[0][1].front();
    EXPECT_EQ(cells(pages[0][1], first.x0, (first.x1 - first.x0) / cp932_width(first.text)), "RC|RN|RSNM3 |");
}

} // namespace
