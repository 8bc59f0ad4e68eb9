#include "common/sqlexec.h"

#include "common/clientdataset.h"
#include "common/dblock.h"
#include "common/msgbox.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {
std::atomic<int> retry_pause{1000};
sql_observer observer; // read and set under cs_db

bool attempt3(fb::Query& q, const std::string& sql, bool rows, const char* head)
{
    DbLockGuard lock;
    for (int attempt = 1;; ++attempt) {
        try {
            q.close();
            if (rows)
                q.open(sql);
            else
                q.execute(sql);
            if (observer)
                observer(sql);
            return true;
        } catch (const fb::DbError& e) {
            if (attempt == 3) {
                msg_box(std::string(head) + sql + "\n" + e.message);
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(retry_pause.load()));
        }
    }
}
}

void set_retry_pause_ms(int ms)
{
    retry_pause = ms;
}

void set_sql_observer(sql_observer fn)
{
    DbLockGuard lock;
    observer = std::move(fn);
}

bool exec_sql(fb::Query& q, const std::string& sql)
{
    return attempt3(q, sql, false, "SQL実行でエラーが発生しました。\n");
}

bool open_sql(fb::Query& q, const std::string& sql)
{
    return attempt3(q, sql, true, "SQL検索でエラーが発生しました。\n");
}

bool open_cursor(fb::Cursor& cur, const std::string& sql)
{
    DbLockGuard lock;
    try {
        cur.open(sql);
        return true;
    } catch (const fb::DbError& e) {
        msg_box("SQL検索でエラーが発生しました。\n" + sql + "\n" + e.message);
        return false;
    }
}

bool fetch_cursor(fb::Cursor& cur, size_t n, const std::function<void(const fb::Row&)>& sink)
{
    DbLockGuard lock;
    try {
        cur.fetch(n, sink);
        return true;
    } catch (const fb::DbError& e) {
        msg_box("SQL検索でエラーが発生しました。\n" + cur.sql() + "\n" + e.message);
        return false;
    }
}

bool open_cds_sql(ClientDataSet& cds, const std::string& sql)
{
    DbLockGuard lock;
    try {
        cds.close();
        cds.set_command_text(sql);
        cds.open();
        return true;
    } catch (const fb::DbError& e) {
        msg_box("SQL検索でエラーが発生しました。\n" + sql + "\n" + e.message);
        return false;
    }
}
