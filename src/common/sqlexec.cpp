#include "common/sqlexec.h"

#include "common/clientdataset.h"
#include "common/dblock.h"
#include "common/msgbox.h"
#include "common/sqlerror.h"
#include "common/uibridge.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace {
std::atomic<int> retry_pause{1000};
sql_observer observer; // read and set under cs_db
const char* const exec_head = "SQL実行でエラーが発生しました。\n";
const char* const open_head = "SQL検索でエラーが発生しました。\n";
const fb::Params no_params;

// Three attempts of step; after the third, fail gets the error box to show.
template <class Step, class Fail>
bool attempt3(Step step, const std::string& sql, const fb::Params& params, const char* head, Fail fail)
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
                fail(sql_error_held(head, params.empty() ? sql : fb::render_sql(sql, params), e.message));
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
        sql, no_params, head, [](const HeldBox& box) { box.show(); });
}

// Boxes of a batch's statements held while the batch had rows not committed (under cs_db).
std::vector<std::pair<const fb::Batch*, HeldBox>> held;

bool holds_boxes(const fb::Batch& b)
{
    for (const auto& h : held)
        if (h.first == &b)
            return true;
    return false;
}

// Once the batch is committed (or rolled back), what its statements held is shown.
void show_held(const fb::Batch& b)
{
    std::vector<HeldBox> mine;
    for (auto it = held.begin(); it != held.end();) {
        if (it->first == &b) {
            mine.push_back(std::move(it->second));
            it = held.erase(it);
        } else {
            ++it;
        }
    }
    for (const HeldBox& box : mine)
        box.show();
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
    show_held(b);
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
    return attempt3([&] { b.exec(sql, params, w == BatchWrite::Only); }, sql, params, exec_head,
        [&](HeldBox box) {
            // the record goes on: its rows are not committed until it has ended
            if (w == BatchWrite::Alone && b.in_record()) {
                held.emplace_back(&b, std::move(box));
                return;
            }
            // outside a record only the commit is done: the failed statement was undone alone
            undo_and_commit(b);
            box.show();
        });
}

bool open_batch(fb::Batch& b, const std::string& sql, const fb::Params& params, fb::Result& out)
{
    return attempt3([&] { out = b.query(sql, params); }, sql, params, open_head, [&](const HeldBox& box) {
        out = fb::Result();
        undo_and_commit(b);
        box.show();
    });
}

bool commit_batch(fb::Batch& b)
{
    DbLockGuard lock;
    bool ok = batch_step(b, "COMMIT", &fb::Batch::commit);
    show_held(b);
    // rows that a commit started by another thread's statement lost are shown by their owner
    if (std::optional<std::string> lost = b.take_lost_error()) {
        const std::string text = std::string(exec_head) + "COMMIT\n" + *lost;
        log_msg(text);
        msg_box(text);
    }
    return ok;
}

bool begin_record(fb::Batch& b)
{
    return batch_step(b, "SAVEPOINT", &fb::Batch::begin_record);
}

bool end_record(fb::Batch& b)
{
    DbLockGuard lock;
    if (!batch_step(b, "RELEASE SAVEPOINT", &fb::Batch::end_record))
        return false;
    // a box the record held waits for no row of the batch
    if (holds_boxes(b))
        commit_batch(b);
    return true;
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
