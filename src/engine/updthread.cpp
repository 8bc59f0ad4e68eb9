#include "engine/updthread.h"

#include "common/appstate.h"
#include "common/helpers.h"
#include "common/msgbox.h"
#include "common/settings.h"
#include "common/uibridge.h"
#include "engine/dbmng.h"
#include "engine/jvclose.h"
#include "engine/rtpass.h"
#include "engine/storedpass.h"
#include "engine/updbatch.h"
#include "platform/jvlink.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <thread>
#include <typeinfo>

namespace {

std::atomic<double> wait_scale { 1.0 };

// A pass result replaces a mark only when it is later (an empty result never is).
bool advance(std::string& mark, const std::string& result)
{
    if (mark < result) {
        mark = result;
        return true;
    }
    return false;
}

std::string class_name(const std::type_info& t)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> d(abi::__cxa_demangle(t.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && d ? std::string(d.get()) : std::string(t.name());
}

} // namespace

bool thrd_quit()
{
    int s = run_stat.load();
    return s == 9 || s == 999;
}

void set_thrd_wait_scale(double scale)
{
    wait_scale = scale > 0 ? scale : 1.0;
}

void thrd_wait_ms(int ms)
{
    using namespace std::chrono;
    if (ms <= 0)
        return;
    upd_commit(); // no row of the batch stays locked while the thread waits
    auto total = duration_cast<steady_clock::duration>(duration<double, std::milli>(ms * wait_scale.load()));
    const auto end = steady_clock::now() + total;
    // Short slices, so a quit request is seen well within a second whatever the wait.
    while (!thrd_quit()) {
        auto now = steady_clock::now();
        if (now >= end)
            break;
        std::this_thread::sleep_for(std::min<steady_clock::duration>(end - now, milliseconds(100)));
    }
}

void upd_tray(int image, const std::string& tip_suffix)
{
    tray_icon_set(image, std::string(app_title) + tip_suffix);
}

long long upd_intval_ms(int chk_intval)
{
    return (long long)std::clamp(chk_intval, 1, 1440) * 60000;
}

TJVLinkThread::TJVLinkThread(bool CreateSuspended, const JVLinks& links)
    : jvl_(links)
{
    if (!CreateSuspended)
        Resume();
}

TJVLinkThread::~TJVLinkThread() = default;

void TJVLinkThread::Resume()
{
    if (started_)
        return;
    started_ = true; // before the thread exists: it may end and free this object at once
    try {
        std::thread(&TJVLinkThread::thread_main, this).detach();
    } catch (...) {
        started_ = false;
        throw;
    }
}

void TJVLinkThread::thread_main(TJVLinkThread* self)
{
    self->run_guarded();
    delete self; // frees itself when its body ends
}

void TJVLinkThread::run_guarded() noexcept
{
    try {
        Execute();
        return;
    } catch (const std::exception& e) {
        upd_rollback();
        try {
            msg_box(std::string("データベース更新スレッドでエラーが発生しました。\n") + e.what() + "\n"
                + class_name(typeid(e)));
        } catch (...) {
        }
    } catch (...) {
        upd_rollback();
        try {
            msg_box("データベース更新スレッドでエラーが発生しました。\n\nunknown exception");
        } catch (...) {
        }
    }
    // The status panels keep their texts after an error.
    try {
        set_dbstatf('0');
        upd_tray(0);
    } catch (...) {
    }
    upd_thrd_f = false;
}

void TJVLinkThread::Execute()
{
    TJVLink& jvl1 = *jvl_.jvl1;
    TJVLink& jvl2 = *jvl_.jvl2;
    TJVLink& jvl3 = *jvl_.jvl3;

    upd_thrd_f = true;
    sb_set_text(0, "データベース更新スレッド開始");
    set_dbstatf('0');

    const std::string sid = "XR517306/XT482951/QMARK/" + exe_date_str();
    sb_set_text(0, "JV-Link初期化");
    int sum = jvl1.JVInit(sid);
    sum += jvl2.JVInit(sid);
    sum += jvl3.JVInit(sid);
    if (sum != 0) {
        msg_box("JV-Linkの初期化に失敗しました。(エラーコード:" + std::to_string(sum) + ")");
    } else {
        sb_set_text(0, "JV-Link初期化:OK!");
        TSettings s = settings_snapshot();
        if (s.setup_f == 1) {
            StoredEnd su;
            std::string r = upd_stored_data(jvl2, s.su_upd_dat, s.setup_from_dttm, 3, &su);
            // Memory only: the first cycle reloads the stored marks.
            advance(nml_lstupd_dttm, r);
            s = settings_snapshot();
            // Its time-series odds are planned by the set-up alone: a failed request is asked for
            // only when the set-up is asked for again.
            int rt_error = 0;
            upd_rt_data(jvl1, s.rt_upd_dat, s.setup_from_dttm, 1, &rt_error);
            // A failure ends the set-up, shown once so the user can ask for it again: repeated at every
            // start it would only fail again. "Nothing to fetch" ends it as done.
            const int error = su.error != 0 ? su.error : rt_error;
            if (error != 0 && !thrd_quit()) {
                const std::string m = code_msg("データセットアップに失敗しました。", error);
                log_msg(m);
                msg_box(m);
            }
            // Cut short by a quit (or by the program's end, which never writes the flag) it stays
            // requested, so the next start does it again whole.
            if (!thrd_quit())
                settings_edit([](TSettings& g) { g.setup_f = 0; });
        }

        bool go_on = true;
        while (go_on && !thrd_quit()) {
            bool changed = false;
            chk_dbmng(0);
            s = settings_snapshot();
            if (s.bfr_odds_upd_f == 1)
                upd_bfrodds_data(jvl1, s.rt_upd_dat, std::string(), 0);
            s = settings_snapshot();
            changed |= advance(rt_lstupd_dttm, upd_rt_data(jvl1, s.rt_upd_dat, rt_lstupd_dttm, 0));
            s = settings_snapshot();
            changed |= advance(tw_lstupd_dttm, upd_stored_data(jvl2, s.tw_upd_dat, tw_lstupd_dttm, 2));
            s = settings_snapshot();
            changed |= advance(nml_lstupd_dttm, upd_stored_data(jvl2, s.nm_upd_dat, nml_lstupd_dttm, 1));
            if (changed)
                upd_dbmng_lstupd();

            s = settings_snapshot();
            if (s.auto_upd_f == 0)
                go_on = false;
            if (s.upd_quit_f == 1) {
                sb_set_text(0, "自動終了待ち中（約1分）...この間に環境設定で設定を変更できます。");
                upd_tray(2);
                thrd_wait_ms(60000);
                // The settings dialog may have switched it off meanwhile.
                if (settings_snapshot().upd_quit_f == 1) {
                    int cur = run_stat.load();
                    while (cur != 9 && cur != 999 && !run_stat.compare_exchange_weak(cur, 9)) { }
                }
            }
            if (go_on && !thrd_quit()) {
                sb_set_text(0, "データ待ち中...");
                upd_tray(2);
                set_dbstatf('1');
                thrd_wait_ms((int)upd_intval_ms(settings_snapshot().chk_intval));
            }
        }
    }

    upd_rollback();
    sb_set_text(0, "データベース更新スレッド終了");
    set_dbstatf('0');
    upd_tray(0);
    sb_set_text(0, std::string());
    upd_thrd_f = false;
}

bool start_update_thread(const JVLinks& links)
{
    if (!links.jvl1 || !links.jvl2 || !links.jvl3)
        return false;
    bool expected = false;
    if (!upd_thrd_f.compare_exchange_strong(expected, true))
        return false;
    TJVLinkThread* t = nullptr;
    try {
        t = new TJVLinkThread(true, links);
        t->Resume();
    } catch (...) {
        delete t;
        upd_thrd_f = false;
        return false;
    }
    return true;
}
