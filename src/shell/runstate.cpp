#include "shell/runstate.h"

#include "common/appstate.h"
#include "common/clock.h"
#include "common/settings.h"

#include <exception>

std::atomic<uint32_t> quit_tick { 0 };

bool quit_wait_pending(uint32_t now)
{
    return upd_thrd_f && (uint32_t)(now - quit_tick.load()) <= 10000u;
}

void request_quit()
{
    int cur = run_stat.load();
    while (cur != 9 && cur != 999 && !run_stat.compare_exchange_weak(cur, 9)) { }
}

TRunState::TRunState(TRunHooks hooks)
    : hooks_(std::move(hooks))
{
}

void TRunState::start()
{
    run_stat = 1;
    tick_cnt_ = 0;
    init_done_ = false;
    quit_seen_ = false;
    timer_on_ = true;
}

void TRunState::error(const std::string& text)
{
    if (hooks_.show_error)
        hooks_.show_error(text);
}

bool TRunState::on_tick()
{
    timer_on_ = false; // ticks never overlap, however long this one takes
    in_tick_ = true;
    ++tick_cnt_;

    if (run_stat == 1 && !init_done_) {
        init_done_ = true; // never again, even after a failure
        try {
            if (hooks_.main_init)
                hooks_.main_init();
        } catch (const std::exception& e) {
            error(e.what());
        } catch (...) {
            error("");
        }
        // A failed initialisation leaves state 1 for good: the program runs on without its
        // database and can still quit. A quit that came meanwhile (9) is kept.
        int one = 1;
        run_stat.compare_exchange_strong(one, 5);
    }

    try {
        if (run_stat == 5 && hooks_.backup_test) {
            int prod_f = 0;
            if (hooks_.bkup_prod_f)
                prod_f = hooks_.bkup_prod_f();
            else {
                std::lock_guard<std::mutex> lk(g_set_mtx);
                prod_f = g_set.bkup_prod_f;
            }
            if (prod_f == 1 && tick_cnt_ >= 30)
                hooks_.backup_test(tick_cnt_);
        }
    } catch (const std::exception& e) {
        tick_cnt_ = 0; // not a failing test every second
        error(e.what());
    } catch (...) {
        tick_cnt_ = 0;
        error("");
    }

    // Decided once: after the shutdown the state is 999, which must not re-enable the timer.
    int s = run_stat;
    if (s == 9) {
        if (!quit_seen_) {
            quit_seen_ = true;
            quit_tick = tick_count();
            if (hooks_.set_busy)
                hooks_.set_busy(true);
        }
        int done = 0;
        try {
            if (hooks_.app_shutdown)
                done = hooks_.app_shutdown();
        } catch (const std::exception& e) {
            error(e.what());
        } catch (...) {
            error("");
        }
        if (done == -1)
            timer_on_ = true;
        else {
            run_stat = 999;
            if (hooks_.set_busy)
                hooks_.set_busy(false);
            if (hooks_.close_main_window)
                hooks_.close_main_window();
        }
    } else if (s == 999) {
        if (hooks_.close_main_window) // done elsewhere: nothing is left but to close
            hooks_.close_main_window();
    } else
        timer_on_ = true;

    in_tick_ = false;
    return timer_on_;
}

bool TRunState::on_close_request()
{
    int s = run_stat;
    if (s == 999)
        return true;
    if (s != 9 && hooks_.hide_main_window)
        hooks_.hide_main_window();
    return false;
}

void TRunState::on_session_end()
{
    request_quit();
    if (in_tick_)
        return; // a session end inside a tick's nested loop: waiting here would block that tick
    while (run_stat != 999) {
        if (!hooks_.pump)
            return;
        hooks_.pump();
    }
}
