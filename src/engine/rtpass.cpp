#include "engine/rtpass.h"

#include "common/clock.h"
#include "common/dblock.h"
#include "common/dm.h"
#include "common/sqlexec.h"
#include "common/textconv.h"
#include "common/uibridge.h"
#include "converters/convcore.h"
#include "engine/dbmng.h"
#include "engine/dispatch.h"
#include "engine/jvclose.h"
#include "engine/rtplan.h"
#include "engine/updbatch.h"
#include "engine/updthread.h"
#include "platform/jvlink.h"

namespace {


struct PassKind {
    bool bodds; // before-post-time odds: conv_bodds_record, no day clearing, no mark
    const char* panel1;
    const char* log_head;
};

const PassKind rt_kind { false, "リアルタイムデータ", "--- リアルタイムデータ ---" };
const PassKind bodds_kind { true, "リアルタイムオッズデータ", "--- リアルタイムデータ（指定時間前オッズ） ---" };

// The race-day announcements of one day, fetched again whole by a "0B14" request. In the batch, so
// other applications see the cleared day and its new rows at one commit; as one record, so a failed
// clearing undoes the others and commits before its box. False when it failed.
bool clear_day_announcements(const std::string& day)
{
    fb::Batch& b = dm->jvl_batch;
    DbLockGuard lock; // no commit of another thread's write halfway through
    if (!begin_record(b))
        return false;
    for (const char* t : { "WEATHER", "WITHDRAW", "JKYCHNG", "POSTTMCHNG", "COURSECHNG" })
        if (!exec_batch(b, std::string("DELETE FROM ") + t + " WHERE OPDT=?", { day }))
            return false;
    return end_record(b);
}

std::string run_pass(
    TJVLink& jvl, const PassKind& kind, const std::string& list, const std::string& planned, int* first_error)
{
    std::string newest = rt_lstupd_dttm.substr(0, 8);
    const std::vector<RtRequest> reqs = rt_requests(planned);
    UpdPass pass;
    sb_set_prog(0);
    int opened = 0, ends = 0;
    // The first result of a request that failed to open, to read or to convert (0: none failed): its
    // day must be asked for again.
    int error = 0;
    auto fail = [&](int code) {
        if (error == 0)
            error = code;
    };
    // Rows of the batch were lost: the pass stops here.
    bool lost = false;
    int size = 131072;
    std::string buff, fname;

    for (size_t i = 0; i < reqs.size() && !thrd_quit() && !lost; ++i) {
        const std::string& spec = reqs[i].spec;
        const std::string& key = reqs[i].key;

        sb_set_text(0, "データダウンロード中...");
        sb_set_text(1, kind.panel1);
        upd_tray(4, "[データダウンロード中]");
        set_dbstatf('2');

        CloseGuard guard(jvl);
        int rc = jvl.JVRTOpen(spec, key);
        if (rc == 0) {
            if (ends == 0)
                log_msg(kind.log_head);
            ++opened;
            // Cleared only once the day's data is on its way: a failed fetch keeps the announcements.
            // A failed clearing reads none of the day's records.
            const bool cleared = kind.bodds || spec != "0B14" || clear_day_announcements(key.substr(0, 8));
            if (!cleared)
                fail(conv_fail);
            sb_set_text(0, "データインポート中...");
            upd_tray(5, "[データインポート中]");
            set_dbstatf('3');
            int count = 0;
            std::string cur_id;
            int rr = cleared ? 1 : 0;
            while (!thrd_quit() && rr > 0) {
                rr = jvl.JVRead(buff, size, fname);
                if (rr > 0) {
                    std::string id = buff.substr(0, 2);
                    if (id != cur_id) {
                        cur_id = id;
                        sb_set_text(1, get_recspec_name(id));
                    }
                    sb_set_text(3, std::to_string(count));
                    // A kind the list does not name is passed over; the rest of the file is still read.
                    int cr = -1;
                    if (upd_lost()) {
                        lost = true;
                        cr = conv_fail;
                    } else if (list.find(":" + id + ":") != std::string::npos) {
                        cr = kind.bodds ? conv_bodds_record(spec, buff) : conv_record(spec, buff);
                    }
                    if (cr == 0) {
                        ++count;
                    } else if (cr != -1) {
                        fail(cr);
                        sb_set_text(3, "Error!");
                        thrd_wait_ms(1000);
                        break;
                    }
                } else if (rr == -1) {
                    if (!upd_commit()) {
                        // the file's rows are gone: no count for them
                        lost = true;
                        fail(conv_fail);
                        sb_set_text(3, "Error!");
                        thrd_wait_ms(1000);
                        break;
                    }
                    sb_set_text(3, "OK!");
                    ++ends;
                    jvl.JVFiledelete(fname);
                    log_msg(get_recspec_name(cur_id) + ":" + std::to_string(count) + "(KEY=" + key + ")");
                    count = 0;
                    rr = 1; // read on
                } else if (rr == 0) {
                    thrd_wait_ms(100);
                } else {
                    fail(rr);
                    sb_set_text(0, code_msg("データ読み込みに失敗しました。", rr));
                    thrd_wait_ms(1000);
                }
            }
            // A race key of today is longer than today's date and so never moves the day.
            const std::string day = now_local().date().toString("yyyyMMdd").toStdString();
            if (!kind.bodds && key <= day && newest < key)
                newest = key;
        } else if (rc == -1) {
            thrd_wait_ms(100);
        } else {
            fail(rc);
            sb_set_text(0, code_msg("データ取得要求に失敗しました。", rc));
            thrd_wait_ms(1000);
        }

        if (!upd_commit() && !lost) { // the end of a request
            lost = true;
            fail(conv_fail);
        }
        int cc = guard.close();
        if (cc != 0) {
            sb_set_text(0, code_msg("データ要求終了に失敗しました。", cc));
            thrd_wait_ms(1000);
        }
        sb_set_prog(ends * 100 / (int)reqs.size());
        thrd_wait_ms(100);
        chk_dbmng(1);
    }

    // the result counts only once every row of the pass is committed
    const bool committed = pass.finish();
    if (!committed)
        fail(conv_fail);
    std::string result;
    if (committed && !kind.bodds && !thrd_quit() && error == 0 && ends >= 1 && opened == ends && rt_lstupd_dttm.substr(0, 8) < newest)
        result = newest.substr(0, 8) + now_local().time().toString("HHmmss").toStdString();
    sb_set_prog(0);
    sb_set_text(0, std::string());
    sb_set_text(1, std::string());
    sb_set_text(3, std::string());
    if (first_error)
        *first_error = error;
    return result;
}

} // namespace

std::string upd_rt_data(TJVLink& jvl, const std::string& list, std::string from, int setup_flag, int* first_error)
{
    if (first_error)
        *first_error = 0;
    if (thrd_quit() || list.empty())
        return std::string();
    // The thread passes its copy of RT_UPD_DAT, so planning and the record filter read the same list.
    const std::string planned = setup_flag != 0 ? make_setup_rt_keys(list, from) : make_rt_keys(list);
    return run_pass(jvl, rt_kind, list, planned, first_error);
}

std::string upd_bfrodds_data(TJVLink& jvl, const std::string& list, const std::string& /*from*/, int /*flag*/)
{
    if (thrd_quit() || list.empty())
        return std::string();
    run_pass(jvl, bodds_kind, list, make_bfrodds_keys(list), nullptr);
    return std::string();
}
