/*
 * Drives TRunState with no window and no real timer: Harness fills the hooks with recorders,
 * supplies the clock, and the tests call tick() by hand. The global run_stat goes from 1 before
 * the initialisation to 5 while running, 9 once a quit is asked for and 999 after the shutdown. In
 * state 9 a tick calls the shutdown hook, which answers -1 while the update thread must still be
 * waited for. run_stat, upd_thrd_f and the tick source are shared by the process, so the Harness
 * destructor resets them and only one Harness may be alive at a time.
 */
#include "common/appstate.h"
#include "common/clock.h"
#include "shell/runstate.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

namespace {

// The run-state machine with every hook recorded, a fake tick clock and the shutdown's real wait rule.
struct Harness {
    // Milliseconds, moved on only by the pump hook or by a test, so every wait has an exact
    // length.
    uint32_t now = 1000;
    int prod_f = 0;
    int init_calls = 0, shutdown_calls = 0, closes = 0, hides = 0, pumps = 0;
    int tick_no = 0;
    std::vector<int> backup_at; // tick numbers of the backup tests
    std::vector<std::string> errors;
    std::vector<bool> busy;
    std::function<void()> init_body = [] {
        // Succeeds only while the state is still 1. A plain store of 5 would wipe out a 9 set by a
        // quit that came during the initialisation.
        int one = 1;
        run_stat.compare_exchange_strong(one, 5); // as the initialisation: 5 unless a quit came
    };
    // Gets the tick count by reference and decides when the next backup test is due: 0 means after
    // another 30 ticks.
    std::function<void(int&)> backup_body = [](int& n) { n = 0; };
    std::function<void()> pump_body;
    bool timer_on_in_hook = false;
    TRunState rs;

    Harness()
    {
        // This and the hooks hold this, so a Harness must not be copied or moved, and the
        // destructor has to take the tick source away.
        set_tick_source([this] { return now; });
        upd_thrd_f = false;
        auto& h = rs.hooks();
        h.main_init = [this] {
            ++init_calls;
            // Becomes true if the timer is still on or the tick is not marked as running, so false
            // is the good result.
            timer_on_in_hook = rs.timer_enabled() || !rs.in_tick();
            init_body();
        };
        h.bkup_prod_f = [this] { return prod_f; };
        h.backup_test = [this](int& n) {
            backup_at.push_back(tick_no);
            EXPECT_GE(n, 30);
            backup_body(n);
        };
        h.app_shutdown = [this] {
            ++shutdown_calls;
            // -1 leaves the state at 9 and the next tick asks again; 0 ends the wait.
            if (quit_wait_pending(tick_count()))
                return -1;
            run_stat = 999;
            return 0;
        };
        h.set_busy = [this](bool on) { busy.push_back(on); };
        h.close_main_window = [this] { ++closes; };
        h.hide_main_window = [this] { ++hides; };
        h.show_error = [this](const std::string& t) { errors.push_back(t); };
        h.pump = [this] {
            ++pumps;
            // One turn of the event loop during a session end: 100 ms pass, the thread may finish,
            // then a tick runs. If the time stood still, the wait for a thread that never ends
            // would go on for ever.
            now += 100;
            if (pump_body)
                pump_body();
            tick();
        };
        rs.start();
    }
    ~Harness()
    {
        set_tick_source(nullptr);
        upd_thrd_f = false;
        run_stat = 1;
    }
    bool tick()
    {
        ++tick_no;
        bool on = rs.on_tick();
        // Checked on every tick of every test: the result says whether the timer stays on, and no
        // tick leaves itself marked as running.
        EXPECT_EQ(on, rs.timer_enabled());
        EXPECT_FALSE(rs.in_tick());
        return on;
    }
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            tick();
    }
};

TEST(RunState, FirstTickInitialisesOnce)
{
    Harness h;
    EXPECT_EQ(run_stat, 1);
    EXPECT_TRUE(h.rs.timer_enabled());
    EXPECT_TRUE(h.tick());
    EXPECT_EQ(h.init_calls, 1);
    EXPECT_FALSE(h.timer_on_in_hook) << "the timer is off while a tick works";
    EXPECT_EQ(run_stat, 5);
    for (int i = 0; i < 40; ++i)
        EXPECT_TRUE(h.tick());
    EXPECT_EQ(h.init_calls, 1);
    // The tick that initialised counts as well: 1 + 40.
    EXPECT_EQ(h.rs.tick_cnt(), 41);
    EXPECT_EQ(h.shutdown_calls, 0);
    EXPECT_TRUE(h.errors.empty());
}

TEST(RunState, ScheduledBackupTest)
{
    struct Case {
        const char* name;
        int prod_f;
        // The test is due when the count reaches 30. Left at 0 after tick 30, it is due again at
        // 60; left at -30 it needs 60 more ticks and is due at 90.
        int sets; // what the backup test leaves in the tick count
        bool throws;
        int quit_at; // tick at which a quit comes while the thread runs (0: none)
        std::vector<int> expect;
    } cases[] = {
        { "switch off", 0, 0, false, 0, {} },
        { "no backup: every 30 ticks", 1, 0, false, 0, { 30, 60, 90 } },
        { "backup started: 60 ticks later", 1, -30, false, 0, { 30, 90 } },
        { "a failing test is not repeated every tick", 1, 0, true, 0, { 30, 60, 90 } },
        { "never while quitting", 1, 0, false, 20, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.prod_f = c.prod_f;
        h.backup_body = [&c](int& n) {
            if (c.throws)
                throw std::runtime_error("gbak");
            n = c.sets;
        };
        for (int i = 1; i <= 100; ++i) {
            if (i == c.quit_at) {
                upd_thrd_f = true; // the clock stands still: the shutdown keeps waiting
                request_quit();
            }
            h.tick();
        }
        EXPECT_EQ(h.backup_at, c.expect);
        // Each failed test is reported once, three times in 100 ticks. Were the count not lowered
        // after an exception, the test would come again at tick 31.
        EXPECT_EQ(h.errors.size(), c.throws ? c.expect.size() : 0u);
    }
}

TEST(RunState, FailingInitialisationShownOnceAndQuitStillWorks)
{
    struct Case {
        const char* name;
        // The second body throws an int, which is no std::exception, and that too must be caught
        // and reported.
        std::function<void()> body;
        std::string shown;
    } cases[] = {
        { "library error", [] { throw std::runtime_error("データベースに接続できません。"); },
            "データベースに接続できません。" },
        { "anything else", [] { throw 42; }, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.init_body = c.body;
        // The initialisation failed on the first of these ticks. The other 49 show that it is
        // neither tried nor reported again.
        for (int i = 0; i < 50; ++i)
            EXPECT_TRUE(h.tick());
        EXPECT_EQ(h.init_calls, 1);
        ASSERT_EQ(h.errors.size(), 1u);
        EXPECT_EQ(h.errors[0], c.shown);
        EXPECT_EQ(run_stat, 5) << "state 1 is left for good";

        request_quit();
        // No thread is running, so the first tick after the quit completes the shutdown and the
        // timer stays off.
        EXPECT_FALSE(h.tick());
        EXPECT_EQ(run_stat, 999);
        EXPECT_EQ(h.closes, 1);
        EXPECT_EQ(h.busy, (std::vector<bool> { true, false }));
        EXPECT_EQ(h.init_calls, 1);
    }
}

TEST(RunState, QuitDuringInitialisation)
{
    struct Case {
        const char* name;
        bool session_end; // the session ends inside the initialisation's nested loop
    } cases[] = { { "quit command in a first-start dialog", false }, { "session end in a first-start dialog", true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.init_body = [&] {
            if (c.session_end)
                h.rs.on_session_end(); // must not wait: this tick has the work to finish
            else
                request_quit();
            int one = 1;
            run_stat.compare_exchange_strong(one, 5);
        };
        // A single tick goes from the initialisation through the shutdown to the end, so it
        // already reports the timer as off.
        EXPECT_FALSE(h.tick());
        EXPECT_EQ(h.pumps, 0);
        EXPECT_EQ(run_stat, 999) << "9 is not turned back to 5, the same tick shuts down";
        EXPECT_EQ(h.shutdown_calls, 1);
        EXPECT_EQ(h.closes, 1);
    }
}

TEST(RunState, QuitWaitsForTheThread)
{
    struct Step {
        uint32_t now;
        bool thread;
        bool done;
    };
    // The wait ends once more than 10000 ms have passed: from 1000, the tick at 11000 still waits
    // and 11001 is done. Unsigned subtraction carries this over the wrap: from 0xFFFFF000 to
    // 0x1710 is 4096 + 5904 = 10000, and one more ends it.
    struct Case {
        const char* name;
        std::vector<Step> steps; // the first step's time becomes quit_tick
    } cases[] = {
        { "no thread: done at once", { { 5000, false, true } } },
        { "thread never ends: on after 10000 ms",
            { { 1000, true, false }, { 6000, true, false }, { 11000, true, false }, { 11001, true, true } } },
        { "thread ends after 3 s", { { 5000, true, false }, { 7000, true, false }, { 8000, false, true } } },
        { "tick counter wraps",
            { { 0xFFFFF000u, true, false }, { 0x00001000u, true, false }, { 0x00001710u, true, false },
                { 0x00001711u, true, true } } },
        { "quit seen at tick 0 is not read again",
            { { 0, true, false }, { 5000, true, false }, { 10001, true, true } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.tick(); // initialised
        request_quit();
        bool first = true;
        for (const auto& s : c.steps) {
            h.now = s.now;
            upd_thrd_f = s.thread;
            EXPECT_EQ(h.tick(), !s.done) << std::hex << s.now;
            // quit_tick is read at the first tick after the quit and then kept, even if it is 0.
            // Taken again at 5000, it would leave only 5001 ms at time 10001, and the last step
            // would still wait.
            if (first) {
                EXPECT_EQ(quit_tick, c.steps[0].now);
            }
            first = false;
            EXPECT_EQ(run_stat, s.done ? 999 : 9) << std::hex << s.now;
            EXPECT_EQ(h.closes, s.done ? 1 : 0);
        }
        EXPECT_EQ(quit_tick, c.steps[0].now);
        // Each tick in state 9 asks the shutdown hook once, while the busy sign goes on and off
        // just once over the whole wait.
        EXPECT_EQ(h.shutdown_calls, (int)c.steps.size());
        EXPECT_EQ(h.busy, (std::vector<bool> { true, false }));
    }
}

TEST(RunState, CloseRequests)
{
    // A close is accepted only at 999. States 1 and 5 turn it into hiding the window, and 9 does
    // neither.
    struct Case {
        int state;
        bool accept;
        int hides;
    } cases[] = { { 1, false, 1 }, { 5, false, 1 }, { 9, false, 0 }, { 999, true, 0 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        Harness h;
        run_stat = c.state;
        EXPECT_EQ(h.rs.on_close_request(), c.accept);
        EXPECT_EQ(h.hides, c.hides);
        EXPECT_EQ(run_stat, c.state);
    }
}

TEST(RunState, SessionEndWaitsForTheShutdown)
{
    struct Case {
        const char* name;
        int state; // before the session ends
        int thread_ms; // -1 no thread; 0 a thread that never ends; n: it ends n ms after the quit
    } cases[] = {
        { "idle", 5, -1 },
        { "before the first tick", 1, -1 },
        { "thread ends after 3 s", 5, 3000 },
        { "thread never ends", 5, 0 },
        { "already shut down", 999, -1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        if (c.state != 1)
            h.tick();
        run_stat = c.state;
        // Also true for 0, the thread that never ends, for which no pump_body is set to clear the
        // flag.
        upd_thrd_f = c.thread_ms >= 0;
        const uint32_t start = h.now;
        if (c.thread_ms > 0)
            h.pump_body = [&] {
                if (h.now - start >= (uint32_t)c.thread_ms)
                    upd_thrd_f = false;
            };
        h.rs.on_session_end();
        EXPECT_EQ(run_stat, 999);
        if (c.state == 999) {
            EXPECT_EQ(h.pumps, 0);
            // Nothing was waited for, so quit_tick does not belong to this row and the checks
            // below would mean nothing.
            continue;
        }
        EXPECT_EQ(h.closes, 1);
        // From state 1 the quit comes before any tick, so the initialisation must not run at all.
        EXPECT_EQ(h.init_calls, c.state == 1 ? 0 : 1) << "no initialisation once quitting";
        uint32_t waited = h.now - quit_tick;
        if (c.thread_ms == 0)
            EXPECT_GT(waited, 10000u);
        else if (c.thread_ms > 0) {
            // The clock moves in steps of 100 ms, and so does the measured wait. If quit_tick is
            // read after the first pump, at start + 100, a thread ending at start + 3000 gives a
            // wait of 2900.
            EXPECT_GE(waited + 100, (uint32_t)c.thread_ms);
            EXPECT_LE(waited, (uint32_t)c.thread_ms + 100) << "done on the first tick after the thread ended";
        }
    }
}

TEST(RunState, QuitNeverUndoesTheShutdown)
{
    struct Case {
        // A quit lifts 1 and 5 to 9 but must leave 999 alone, or a finished shutdown would start
        // again.
        int before, after;
    } cases[] = { { 1, 9 }, { 5, 9 }, { 9, 9 }, { 999, 999 } };
    for (const auto& c : cases) {
        run_stat = c.before;
        request_quit();
        EXPECT_EQ(run_stat, c.after) << c.before;
    }
    run_stat = 1;
}
}
