/*
 * Runs one JV-Link request from open to close: it waits for the download, reads record by record
 * into conv_record, and commits the batch at each file end. The files finished are counted against
 * the number JVOpen announced, and only a full count lets the new time stamp out. The first step
 * that fails sets the error and ends reading, yet control still reaches the explicit close.
 * Quitting ends the loops without setting an error.
 */
#include "engine/storedpass.h"

#include "common/helpers.h"
#include "common/uibridge.h"
#include "converters/convcore.h"
#include "engine/dbmng.h"
#include "engine/dispatch.h"
#include "engine/jvclose.h"
#include "engine/updbatch.h"
#include "engine/updthread.h"
#include "platform/jvlink.h"

namespace {

// "YYYYMMDD..." as "YYYY/MM/DD"; the empty text stays empty.
std::string ymd(const std::string& ts)
{
    return ymd_slash(ts.substr(0, 8));
}


} // namespace

// ":RACE:RA:,:RACE:SE:,:DIFF:UM:," gives dataspec "RACEDIFF" and dispatch_spec "DIFF".
StoredRequest stored_request(const std::string& list)
{
    StoredRequest r;
    size_t items = list.size() / 10;
    for (size_t k = 0; k < items; ++k) {
        std::string spec = list.substr(10 * k + 1, 4);
        bool have = false;
        // Steps by whole specs of four characters, so a match across the border of two neighbours
        // does not count.
        for (size_t i = 0; i < r.dataspec.size(); i += 4)
            if (r.dataspec.compare(i, 4, spec) == 0)
                have = true;
        if (!have)
            r.dataspec += spec;
        r.dispatch_spec = spec;
    }
    return r;
}

std::string stored_pass_name(int option)
{
    switch (option) {
    case 1:
        return "通常データ";
    case 2:
        return "今週データ";
    case 3:
        return "セットアップデータ";
    default:
        return std::string();
    }
}

std::string upd_stored_data(TJVLink& jvl, const std::string& list, std::string from, int option, StoredEnd* end)
{
    std::string result;
    int error = 0;
    if (thrd_quit() || list.empty())
        return result;
    const StoredRequest req = stored_request(list);
    const std::string kind = stored_pass_name(option);
    // If finish() is not reached, as after a failed open, the destructor rolls the batch back.
    UpdPass pass;

    sb_set_text(0, "データダウンロード中...");
    upd_tray(4, "[データダウンロード中]");
    set_dbstatf('2');

    int readcount = 0, downloadcount = 0;
    std::string last;
    // Declared after pass and so destroyed before it: on an exception the request is closed first,
    // then the rows are rolled back.
    CloseGuard guard(jvl);
    int rc = jvl.JVOpen(req.dataspec, from, option, readcount, downloadcount, last);
    bool opened = rc == 0;
    // -1 leaves error at 0, so the caller sees an empty result without a failure.
    if (rc == -1) {
        thrd_wait_ms(100);
    } else if (rc != 0) {
        error = rc;
        sb_set_text(0, code_msg("データ取得要求に失敗しました。", rc));
        thrd_wait_ms(1000);
    }

    if (opened) {
        sb_set_text(1, kind);
        sb_set_prog(0);
        int status = 0;
        // JVStatus is compared with the number of files to download: 3 of 12 shows 25 percent.
        // With nothing to download the wait is skipped.
        while (!thrd_quit() && downloadcount > 0 && status < downloadcount) {
            thrd_wait_ms(500);
            status = jvl.JVStatus();
            if (status > 0) {
                sb_set_prog(status * 100 / downloadcount);
            } else if (status < 0) {
                // A download that failed would otherwise be waited for until the program quits.
                error = status;
                sb_set_text(0, code_msg("データ取得要求に失敗しました。", status));
                thrd_wait_ms(1000);
                // Skips the reading below but not the close.
                opened = false;
                break;
            }
        }
    }

    if (opened && !thrd_quit()) {
        int files = 0;
        if (readcount > 0) {
            log_msg("--- " + kind + ":" + ymd(from) + "～" + ymd(last) + " ---");
            sb_set_text(0, "データインポート中...");
            upd_tray(5, "[データインポート中]");
            set_dbstatf('3');
            sb_set_prog(0);
            int count = 0;
            std::string cur_id;
            std::string buff, fname;
            int size = 131072;
            // Any positive value keeps the loop going; a 0 from JVRead matches no branch and ends
            // it.
            int rr = 1;
            // The file is deleted so that it is fetched afresh, and reading ends.
            auto stop_file = [&](int code) {
                error = code;
                sb_set_text(3, "Error!");
                thrd_wait_ms(1000);
                // Commits what the batch still holds before the file goes.
                upd_commit();
                jvl.JVFiledelete(fname);
            };
            while (!thrd_quit() && rr > 0) {
                rr = jvl.JVRead(buff, size, fname);
                if (rr > 0) {
                    std::string id = buff.substr(0, 2);
                    if (id != cur_id) {
                        cur_id = id;
                        sb_set_text(1, get_recspec_name(id));
                    }
                    sb_set_text(3, std::to_string(count));
                    int cr;
                    // Asked before converting, so no further record is added to a batch that has
                    // already lost rows.
                    if (upd_lost()) {
                        cr = conv_fail; // rows of the batch were lost: as a failed statement
                    } else if (list.find(":" + id + ":") != std::string::npos) {
                        cr = conv_record(req.dispatch_spec, buff);
                    } else {
                        // A file holds one kind: an unwanted one is dropped whole and counts as done.
                        jvl.JVSkip();
                        upd_commit();
                        jvl.JVFiledelete(fname);
                        ++files;
                        cr = -1;
                    }
                    // 0 counts the record, -1 passes it over, and any other code stops reading,
                    // which leaves files short of readcount and the result empty.
                    if (cr == 0) {
                        ++count;
                    } else if (cr != -1) {
                        stop_file(cr);
                        break;
                    }
                } else if (rr == -1) {
                    // the file is done only once its rows are committed
                    if (!upd_commit()) {
                        stop_file(conv_fail);
                        break;
                    }
                    sb_set_text(3, "OK!");
                    ++files;
                    sb_set_prog(files * 100 / readcount);
                    jvl.JVFiledelete(fname);
                    log_msg(get_recspec_name(cur_id) + ":" + std::to_string(count));
                    count = 0;
                    // Called right after the commit, when no rows of the finished file are
                    // pending.
                    chk_dbmng(1);
                    // Without this the -1 of the file end would end the loop.
                    rr = 1; // read on with the next file
                } else if (rr < -1) {
                    // The loop condition then ends reading, with the current file not counted.
                    error = rr;
                    sb_set_text(0, code_msg("データ読み込みに失敗しました。", rr));
                    thrd_wait_ms(1000);
                }
            }
        }
        // the result counts only once every row of the pass is committed
        const bool committed = pass.finish();
        // An earlier error is kept, since it came first.
        if (!committed && error == 0)
            error = conv_fail;
        // With no files to read, 0 == 0 holds and a later stamp is still returned. A stamp equal
        // to `from` gives the empty text.
        if (!thrd_quit() && files == readcount && from < last && committed)
            result = last;
    }

    // Marks the guard as closed, so its destructor does not close again. A failed close is shown
    // but changes neither result nor error.
    int cc = guard.close();
    if (cc != 0) {
        sb_set_text(0, code_msg("データ要求終了に失敗しました。", cc));
        thrd_wait_ms(1000);
    }
    sb_set_prog(0);
    sb_set_text(0, std::string());
    sb_set_text(1, std::string());
    sb_set_text(3, std::string());
    if (end)
        end->error = result.empty() ? error : 0; // a pass that finished every file is done
    return result;
}
