// Large results: RACEDTL filled with rows from SE records, then, each in a fresh process, the SQL
// window on SELECT * FROM RACEDTL (its first rows; a scroll to the end with the peak memory and the
// bytes of the values), a CSV export of that result, and the trailing-blank clean-up of the table
// with one row in ten holding trailing blanks.
//   bench_sqlgrid [--rows N]      (default 2,000,000)
#include "common/appdir.h"
#include "common/appstate.h"
#include "common/csv.h"
#include "common/dm.h"
#include "common/msgbox.h"
#include "common/sqlexec.h"
#include "converters/converters.h"
#include "screens/cdsmodel.h"
#include "screens/sqlwin.h"
#include "shell/blankclean.h"
#include "support/dbfixture.h"
#include "support/recbuilder.h"

#include <QApplication>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/resource.h>

namespace {

const char* const select_all = "SELECT * FROM RACEDTL";
// Distinct SE records stored through the converter; the table is filled with copies of them.
constexpr int templates = 100;

long peak_rss_kb()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

long peak_rss_mb()
{
    // the exact figure beside the line, to compare sizes
    std::fprintf(stderr, "peak RSS %ld kB\n", peak_rss_kb());
    return peak_rss_kb() / 1024;
}

std::string num(long v, int width)
{
    std::string s = std::to_string(v);
    return s.size() < (size_t)width ? std::string(width - s.size(), '0') + s : s;
}

std::vector<std::string> columns_of(const std::string& table)
{
    fb::Query q(&dm->sc_main);
    q.open("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = '" + table
        + "' ORDER BY RDB$FIELD_POSITION");
    std::vector<std::string> out;
    for (const fb::Row& r : q.rows())
        out.push_back(*r[0]);
    return out;
}

// The SE records through the converter, then copies of them under other race dates up to rows.
void fill(long rows)
{
    for (int i = 0; i < templates; ++i) {
        std::string rec = build_record("SE", 555, '7', "19860101", { { 27, digits(526, i) } });
        const std::pair<int, std::string> keys[] = { { 11, "19860101" }, { 19, num(i % 10 + 1, 2) },
            { 21, "01" }, { 23, "01" }, { 25, num(i / 10 + 1, 2) }, { 28, num(i % 18 + 1, 2) },
            { 30, "1986" + num(i, 6) } };
        for (const auto& [off, text] : keys)
            rec.replace(off, text.size(), text);
        conv_se_record(rec);
    }
    const std::vector<std::string> cols = columns_of("RACEDTL");
    std::string list, rest;
    for (size_t c = 0; c < cols.size(); ++c) {
        list += (c ? "," : "") + cols[c];
        if (cols[c] != "OPDT")
            rest += "," + cols[c];
    }
    // OPDT is the copy's number: every key stays distinct.
    const long copies = (rows + templates - 1) / templates;
    exec_sql(dm->sq_sql,
        "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I < " + std::to_string(copies)
            + ") DO BEGIN INSERT INTO RACEDTL (" + list + ") SELECT LPAD(:I, 8, '0')" + rest
            + " FROM RACEDTL WHERE OPDT = '19860101'; I = I + 1; END END");
}

// One row in ten: the name column ends in two blanks (same length, so it still fits).
void add_blanks()
{
    const std::vector<std::string> cols = columns_of("RACEDTL");
    const std::string c = cols.at(8);
    exec_sql(dm->sq_sql, "UPDATE RACEDTL SET " + c + " = SUBSTRING(" + c + " FROM 1 FOR CHAR_LENGTH(" + c
            + ") - 2) || '  ' WHERE MOD(CAST(SUBSTRING(BLDNO FROM 5) AS INTEGER), 10) = 3");
}

Tf_sql* open_window()
{
    auto* w = new Tf_sql;
    w->resize(1000, 700);
    w->show();
    QCoreApplication::processEvents();
    return w;
}

int measure(const std::string& what)
{
    QElapsedTimer t;
    if (what == "first" || what == "scroll") {
        Tf_sql* w = open_window();
        t.start();
        w->m_sql->setPlainText(select_all);
        w->run_sql();
        w->dbg_rslt->viewport()->repaint();
        QCoreApplication::processEvents();
        if (what == "first") {
            std::printf("first rows: %lld ms\n", (long long)t.elapsed());
            return 0;
        }
        t.restart();
        QAbstractItemModel* m = w->dbg_rslt->model();
        while (m->canFetchMore(QModelIndex())) {
            w->dbg_rslt->scrollToBottom();
            QCoreApplication::processEvents();
        }
        w->dbg_rslt->viewport()->repaint();
        const long long ms = t.elapsed();
        std::printf("scroll to end: %lld ms, peak RSS %ld MB, values %zu MB\n", ms, peak_rss_mb(),
            dm->scds_sql.value_bytes() / (1024 * 1024));
        return m->rowCount() > 0 ? 0 : 1;
    }
    if (what == "export") {
        open_cds_sql(dm->scds_sql, select_all);
        t.start();
        const int r = csv_export(app_dir + "Export.csv", dm->scds_sql, {}, [] {
            QCoreApplication::processEvents();
            return true;
        });
        std::printf("csv export: %lld ms, peak RSS %ld MB\n", (long long)t.elapsed(), peak_rss_mb());
        return r == 0 ? 0 : 1;
    }
    if (what == "cleanup") {
        add_blanks();
        t.start();
        clear_tbl_spaces(dm->sq_cfg, dm->sq_wk, "RACEDTL", 5);
        std::printf("clean-up: %lld ms, peak RSS %ld MB\n", (long long)t.elapsed(), peak_rss_mb());
        return 0;
    }
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    long rows = 2000000;
    std::string what, db, dir;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--rows"))
            rows = std::atol(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--measure"))
            what = argv[i + 1];
        else if (!std::strcmp(argv[i], "--db"))
            db = argv[i + 1];
    }
    set_msg_presenter([](const std::string& t, MsgKind) {
        std::fprintf(stderr, "box: %s\n", t.c_str());
        return 1;
    });

    QTemporaryDir tmp;
    if (db.empty())
        db = make_test_db(tmp.path().toStdString());
    else
        fb::engine_env_init(test_engine_dir());
    dir = QFileInfo(QString::fromStdString(db)).absolutePath().toStdString() + "/";
    app_dir = dir;
    set_prog_dir(dir);
    Tdm owned;
    dm = &owned;
    dm->params = test_db_params(db);
    dm->open_connections();

    int rc = 0;
    if (!what.empty()) {
        rc = measure(what);
        std::fflush(stdout);
    } else {
        QElapsedTimer t;
        t.start();
        fill(rows);
        fb::Query q(&dm->sc_main);
        q.open("SELECT COUNT(*) FROM RACEDTL");
        std::fprintf(stderr, "filled %s rows in %lld ms\n", q.field(0)->c_str(), (long long)t.elapsed());
        dm->close_connections();
        // Each figure in a process of its own, so no figure carries another's memory.
        for (const char* m : { "first", "scroll", "export", "cleanup" }) {
            QProcess p;
            p.setProcessChannelMode(QProcess::ForwardedChannels);
            p.start(QCoreApplication::applicationFilePath(),
                { "--measure", m, "--db", QString::fromStdString(db), "--rows", QString::number(rows) });
            p.waitForFinished(-1);
            if (p.exitCode() != 0)
                rc = 1;
        }
        dm = nullptr;
        return rc;
    }
    dm->close_connections();
    dm = nullptr;
    return rc;
}
