#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

// The tick count in ms at which the timer first saw run state 9 (the shutdown measures its wait for
// the update thread from here).
extern std::atomic<uint32_t> quit_tick;

// The shutdown's wait rule: the update thread still runs and at most 10000 ms have passed since
// quit_tick, on the unsigned 32-bit difference so the counter's wrap-around does no harm.
bool quit_wait_pending(uint32_t now);

// Sets run state 9 unless the shutdown is already done (999 is never turned back).
void request_quit();

// What a tick calls; unset hooks do the least (initialisation and shutdown count as done).
struct TRunHooks {
    std::function<void()> main_init; // may throw; sets 5 itself unless 9 was set meanwhile
    std::function<int()> bkup_prod_f; // the periodic backup switch, read at each tick
    std::function<void(int&)> backup_test; // sets the tick count to 0, or -30 after a backup
    std::function<int()> app_shutdown; // -1 not yet done, 0 done (state 999)
    std::function<void(bool)> set_busy; // the hourglass cursor
    std::function<void()> close_main_window;
    std::function<void()> hide_main_window;
    std::function<void(const std::string&)> show_error; // the standard error display
    std::function<void()> pump; // one 100 ms step of the session-end wait
};

// The main window's run-state machine: the timer tick, the close rule and the session end, without
// a window, so it can be driven by a fake clock.
class TRunState {
public:
    explicit TRunState(TRunHooks hooks = {});

    TRunHooks& hooks() { return hooks_; }

    // Window created: run state 1, timer on.
    void start();
    // One timer tick; returns whether the timer is to run on.
    bool on_tick();
    // Whether a close of the main window may go ahead; otherwise it may have hidden the window.
    bool on_close_request();
    // The session ends (or the program is told to stop): quit without asking; outside a tick wait
    // until the shutdown is done, inside a tick return at once, so the running tick can finish it.
    void on_session_end();

    bool timer_enabled() const { return timer_on_; }
    bool in_tick() const { return in_tick_; }
    int tick_cnt() const { return tick_cnt_; }

private:
    void error(const std::string& text);

    TRunHooks hooks_;
    int tick_cnt_ = 0; // the timer's Tag: counts ticks; only the backup test resets it
    bool timer_on_ = false;
    bool in_tick_ = false;
    bool init_done_ = false;
    bool quit_seen_ = false; // quit_tick is valid (0 is a possible tick value)
};
