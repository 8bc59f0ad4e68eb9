#include "shell/blankclean.h"

#include "common/appstate.h"
#include "common/dm.h"
#include "common/helpers.h"
#include "common/log.h"
#include "common/msgbox.h"
#include "common/settings.h"
#include "common/sqlexec.h"
#include "common/textconv.h"
#include "common/uibridge.h"
#include "shell/cursor.h"

#include <QCoreApplication>
#include <atomic>
#include <utility>
#include <vector>

namespace {

std::atomic<bool> running { false };

class RunningScope {
public:
    RunningScope() { running = true; }
    ~RunningScope() { running = false; }
    RunningScope(const RunningScope&) = delete;
    RunningScope& operator=(const RunningScope&) = delete;
};

// Events are handled while the clean-up works: a quit, or an update pass that starts meanwhile and
// would write beside it, ends the clean-up before its next statement.
bool must_stop()
{
    return run_stat >= 9 || upd_thrd_f;
}

// The result taken out of the query, so that whatever runs while events are handled may use the
// same query object without moving this loop's rows.
struct Result {
    std::vector<fb::Column> cols;
    std::vector<fb::Row> rows;
};
Result take(fb::Query& q)
{
    Result r { q.columns(), std::move(q.rows_mut()) };
    q.close();
    return r;
}

long long count_of(fb::Query& q)
{
    if (q.eof())
        return 0;
    bool ok = false;
    long long n = QString::fromStdString(q.field_str("CNT")).toLongLong(&ok);
    return ok ? n : 0;
}

} // namespace

int clear_tbl_spaces(fb::Query& rq, fb::Query& wq, const std::string& table, int keys)
{
    cursor_busy();
    long long count = 0;
    // table is one of tb_key_cnt's fixed names: upper-cased it is exactly that name.
    std::string name;
    for (char c : table)
        name += (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c;
    if (open_sql(rq, "SELECT COUNT(*) CNT FROM " + name) && !rq.eof()) {
        count = count_of(rq);
        sb_set_text(1, table + "(" + std::to_string(count) + "件)");
    }
    // Read a step at a time on a cursor of its own: the memory stays flat whatever the table's size.
    fb::Cursor cur(rq.connection());
    if (count > 0 && !must_stop() && open_cursor(cur, "SELECT * FROM " + name)) {
        const std::vector<fb::Column> cols = cur.columns();
        const size_t ncols = cols.size();
        long long row_no = 0;
        std::vector<fb::Row> rows;
        while (cur.active() && !must_stop()) {
            rows.clear();
            if (!fetch_cursor(cur, blank_clean_step, [&](const fb::Row& r) { rows.push_back(r); }))
                break;
            for (const fb::Row& row : rows) {
                if (must_stop())
                    break;
                ++row_no;
                sb_set_text(3, std::to_string(row_no));
                std::string sql = "UPDATE " + name + " SET";
                bool changed = false;
                for (size_t c = 0; c < ncols; ++c) {
                    const std::string v = row[c] ? *row[c] : std::string();
                    if (v.empty())
                        continue;
                    const std::string t = rtrim_sp(v);
                    if (t == v)
                        continue;
                    sql += changed ? "," : " ";
                    sql += cols[c].name + "=" + sql_str(t);
                    changed = true;
                }
                if (changed) {
                    // the row is found by its stored key values, blanks and all
                    for (int k = 0; k < keys && (size_t)k < ncols; ++k) {
                        sql += k ? " AND " : " WHERE ";
                        sql += cols[k].name + "=" + sql_str(row[k] ? *row[k] : std::string());
                    }
                    write_log(sql);
                    exec_sql(wq, sql);
                }
                if (row_no % 10 == 0)
                    QCoreApplication::processEvents();
            }
        }
    }
    sb_set_text(1, "");
    sb_set_text(3, "");
    cursor_default();
    return 0;
}

void fld_space_clear()
{
    const char* const question
        = "データベースの不要なスペース（空白）をクリアします。\n対象となるデータはv2004.09.11以前のバージョンでダウ"
          "ンロードしたデータです。\nこの処理は1度だけ実行すればよく、何度も実行する必要はありません。\n現在のデー"
          "タベースに格納されているデータ量によって長時間の処理になる可能性があります。\n処理を開始してもよろしいで"
          "すか？";
    const char* const busy_msg
        = "ただいまデータベース更新処理中です。\n更新処理が終了するまで、もうしばらくお待ちください。";
    if (settings_snapshot().auto_upd_f == 1) {
        msg_box("データベースは自動で更新するように設定されています。\nこの機能を開始するには、環境設定で設定を変更して"
                "ください。");
        return;
    }
    if (upd_thrd_f) {
        msg_box(busy_msg);
        return;
    }
    if (running || !dm)
        return; // started again from within its own event handling
    if (run_stat != 9 && msg_box(question) != 1)
        return;
    // The question handled events: a quit or an update pass may have begun meanwhile.
    if (must_stop() || running)
        return;
    RunningScope scope;

    sb_set_prog(0);
    sb_set_text(0, "データベース不要スペースクリア処理中...");
    long long count = 0;
    if (open_sql(dm->sq_tb, "SELECT COUNT(*) CNT FROM TBMNG WHERE TBNO<='99-99'"))
        count = count_of(dm->sq_tb);
    if (!must_stop() && open_sql(dm->sq_tb, "SELECT * FROM TBMNG WHERE TBNO<='99-99' ORDER BY TBNO")) {
        const int nm = dm->sq_tb.column_index("TBNM");
        Result tables = take(dm->sq_tb);
        long long table_no = 0;
        for (const fb::Row& t : tables.rows) {
            if (must_stop())
                break;
            ++table_no;
            if (count > 0)
                sb_set_prog((int)(table_no * 100 / count));
            const std::string tbnm = nm >= 0 && t[nm] ? *t[nm] : std::string();
            const int keys = tb_key_cnt(tbnm);
            if (keys <= 0)
                msg_box(tbnm + "テーブルのキー数が取得できません。\nこのテーブルは処理されません。");
            else
                clear_tbl_spaces(dm->sq_cfg, dm->sq_wk, tbnm, keys);
            QCoreApplication::processEvents();
        }
    }
    sb_set_prog(0);
    sb_set_text(0, "データベース不要スペースクリア処理は終了しました。");
}

bool fld_space_clear_running()
{
    return running;
}
