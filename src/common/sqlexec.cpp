#include "common/sqlexec.h"

#include "common/clientdataset.h"
#include "common/dblock.h"
#include "common/msgbox.h"
#include "common/sqlerror.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {
std::atomic<int> retry_pause{1000};
sql_observer observer; // read and set under cs_db
const char* const exec_head = "SQL実行でエラーが発生しました。\n";
const char* const open_head = "SQL検索でエラーが発生しました。\n";
const fb::Params no_params;

// Three attempts of step, the error box after the third; before_box runs first.
template <class Step, class Before>
bool attempt3(Step step, const std::string& sql, const fb::Params& params, const char* head, Before before_box)
{
    DbLockGuard lock;
    for (int attempt = 1;; ++attempt) {
        try {
            step();
            if (observer)
                observer(sql, params);
            return true;
        } catch (const fb::DbError& e) {
            if (attempt == 3) {
                before_box();
                sql_error_box(head, params.empty() ? sql : fb::render_sql(sql, params), e.message);
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(retry_pause.load()));
        }
    }
}

bool attempt3(fb::Query& q, const std::string& sql, bool rows, const char* head)
{
    return attempt3(
        [&] {
            q.close();
            if (rows)
                q.open(sql);
            else
                q.execute(sql);
        },
        sql, no_params, head, [] {});
}

// A failed record is undone and what the batch held before it committed, before any box.
void undo_and_commit(fb::Batch& b)
{
    b.undo_record();
    try {
        b.commit();
    } catch (const fb::DbError&) {
        // the rows were rolled back; the pass ends without a result
    }
}

bool batch_step(fb::Batch& b, const char* what, void (fb::Batch::*step)())
{
    DbLockGuard lock;
    try {
        (b.*step)();
        return true;
    } catch (const fb::DbError& e) {
        undo_and_commit(b);
        msg_box(std::string(exec_head) + what + "\n" + e.message);
        return false;
    }
}
}

bool exec_batch(fb::Batch& b, const std::string& sql, const fb::Params& params, BatchWrite w)
{
    return attempt3([&] { b.exec(sql, params, w == BatchWrite::Only); }, sql, params, exec_head, [&] {
        if (w != BatchWrite::Alone)
            undo_and_commit(b);
    });
}

bool open_batch(fb::Batch& b, const std::string& sql, const fb::Params& params, fb::Result& out)
{
    return attempt3([&] { out = b.query(sql, params); }, sql, params, open_head, [&] {
        out = fb::Result();
        undo_and_commit(b);
    });
}

bool commit_batch(fb::Batch& b)
{
    return batch_step(b, "COMMIT", &fb::Batch::commit);
}

bool begin_record(fb::Batch& b)
{
    return batch_step(b, "SAVEPOINT", &fb::Batch::begin_record);
}

bool end_record(fb::Batch& b)
{
    return batch_step(b, "RELEASE SAVEPOINT", &fb::Batch::end_record);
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
    return attempt3(q, sql, false, exec_head);
}

bool open_sql(fb::Query& q, const std::string& sql)
{
    return attempt3(q, sql, true, open_head);
}

bool open_cursor(fb::Cursor& cur, const std::string& sql)
{
    DbLockGuard lock;
    try {
        cur.open(sql);
        return true;
    } catch (const fb::DbError& e) {
        sql_error_box(open_head, sql, e.message);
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
        sql_error_box(open_head, cur.sql(), e.message);
        return false;
    }
}

bool describe_cursor(fb::Cursor& cur, const std::string& sql, std::vector<fb::Column>& cols)
{
    DbLockGuard lock;
    try {
        cols = cur.describe(sql);
        return true;
    } catch (const fb::DbError& e) {
        sql_error_box(open_head, sql, e.message);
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
        sql_error_box(open_head, sql, e.message);
        return false;
    }
}
