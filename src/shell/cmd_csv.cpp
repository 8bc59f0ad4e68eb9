// The commands that work on the SQL search window's result (print, CSV export), the CSV import and the
// query builder.
#include "common/appstate.h"
#include "common/csv.h"
#include "common/dm.h"
#include "common/msgbox.h"
#include "screens/guidlg.h"
#include "screens/sqlreport.h"
#include "screens/sqlwin.h"
#include "shell/cursor.h"
#include "shell/mainwindow.h"
#include "shell/sqloutput.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QMdiArea>
#include <QTableView>
#include <vector>

namespace {

// The SQL search window is the current child of the frame (also while the frame itself lacks focus).
bool sql_window_active(QMdiArea* mdi)
{
    return f_sql && mdi->currentSubWindow() == f_sql;
}

// A file chosen in dlg, started in app_dir + folder; empty when the user cancelled.
std::string choose_file(QFileDialog* dlg, const char* folder)
{
    dlg->setDirectory(QString::fromStdString(app_dir + folder));
    if (dlg->exec() != QDialog::Accepted || dlg->selectedFiles().isEmpty())
        return std::string();
    return dlg->selectedFiles().first().toStdString();
}

} // namespace

void Tf_main::mi_prnClick()
{
    if (!sql_window_active(mdi)) {
        msg_box("SQL検索画面を表示してください。\nSQL検索の結果を印刷できます。");
        return;
    }
    TSqlOutput out;
    if (!out.started())
        return;
    if (!qr_sql)
        qr_sql = new Tqr_sql(dm->scds_sql, this);
    qr_sql->set_go_on(sql_output_go_on);
    qr_sql->preview(this);
}

void Tf_main::mi_exportClick()
{
    if (!sql_window_active(mdi)) {
        msg_box("SQL検索画面を表示してください。\nエクスポートは、SQL検索の結果をCSVファイルとして出力します。");
        return;
    }
    if (sql_output_refused())
        return;
    const std::string file = choose_file(sd_csv, "Export");
    if (file.empty() || !f_sql)
        return;
    TSqlOutput out; // the dialog handled events: one may have started meanwhile
    if (!out.started())
        return;
    // The header line follows the grid's column order.
    std::vector<int> order;
    QHeaderView* h = f_sql->dbg_rslt->horizontalHeader();
    if (h->count() == (int)dm->scds_sql.columns().size())
        for (int v = 0; v < h->count(); ++v)
            order.push_back(h->logicalIndex(v));
    cursor_busy();
    const int r = csv_export(file, dm->scds_sql, order, sql_output_go_on);
    cursor_default();
    // A failed export has said so itself; a quit cancelled it (-3).
    if (r == 0)
        msg_box("エクスポートは終了しました。");
}

void Tf_main::mi_importClick()
{
    const std::string file = choose_file(od_csv, "Import");
    if (file.empty())
        return;
    if (msg_box("インポートを開始します。\nインポート先のデータは、はじめに全件削除され、その後インポート指定ファイルの"
                "データがインポート"
                "されます。\nよろしいですか？")
        != 1)
        return;
    cursor_busy();
    csv_import(dm->sq_tb, dm->sq_wk, file);
    cursor_default();
    msg_box("インポートは終了しました。\nインポートが正常に行われたかどうかは、データベース状況やSQL検索にてご確認くだ"
            "さい。");
}

void Tf_main::mi_guiClick()
{
    if (!f_gui) {
        f_gui = new Tf_gui(this);
        f_gui->mdi = mdi;
    }
    if (f_gui->isVisible()) {
        f_gui->raise();
        f_gui->activateWindow();
        return;
    }
    f_gui->show();
}
