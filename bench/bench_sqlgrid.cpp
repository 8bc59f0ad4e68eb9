// The SQL window's result grid with a 100 000-row result: time to fetch the rows into the dataset, to
// reset the model and to show the grid (the first paint and a scroll to the end).
#include "common/appstate.h"
#include "common/dm.h"
#include "common/msgbox.h"
#include "common/sqlexec.h"
#include "screens/cdsmodel.h"
#include "screens/sqlwin.h"
#include "support/dbfixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <cstdio>

namespace {
void phase(const char* what, QElapsedTimer& t)
{
    std::printf("%-36s %8lld ms\n", what, (long long)t.restart());
    std::fflush(stdout);
}
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    set_msg_presenter([](const std::string& t, MsgKind) {
        std::fprintf(stderr, "box: %s\n", t.c_str());
        return 1;
    });

    QTemporaryDir tmp;
    std::string db = make_test_db(tmp.path().toStdString());
    app_dir = tmp.path().toStdString() + "/";
    Tdm owned;
    dm = &owned;
    dm->params = test_db_params(db);
    dm->open_connections();

    QElapsedTimer t;
    t.start();
    // One statement fills the table, so the set-up does not pay one transaction per row.
    exec_sql(dm->sq_sql,
        "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < " + std::to_string(rows)
            + ") DO BEGIN INSERT INTO ITKBT VALUES (LPAD(:I, 4, '0'), LPAD(MOD(:I, 9999), 4, '0'), "
              "'凱旋門賞（ＧⅠ）' || :I, 'x'); I = I + 1; END END");
    phase("fill the table", t);

    Tf_sql w;
    w.resize(1000, 700);
    w.show();
    QCoreApplication::processEvents();
    phase("window shown", t);

    const char* select = "SELECT * FROM ITKBT ORDER BY CSVFLD2";
    open_cds_sql(dm->scds_sql, select);
    phase("fetch alone (open_cds_sql)", t);
    w.rslt_model->refresh();
    w.dbg_rslt->resizeColumnsToContents();
    QCoreApplication::processEvents();
    phase("model reset and column widths", t);

    w.m_sql->setPlainText(select);
    w.run_sql();
    QCoreApplication::processEvents();
    phase("the window's run (all of it)", t);
    std::printf("rows in the grid: %d\n", w.dbg_rslt->model()->rowCount());

    w.dbg_rslt->viewport()->repaint();
    phase("first paint", t);
    w.dbg_rslt->scrollToBottom();
    w.dbg_rslt->viewport()->repaint();
    phase("scroll to the end and paint", t);

    w.tb_clrClick();
    QCoreApplication::processEvents();
    phase("clear", t);
    dm->close_connections();
    dm = nullptr;
    return 0;
}
