#pragma once
// A real database, a feed folder served by three stand-in controls, a fixed clock and a recording
// status bridge: what the update thread's passes need without a window.
#include "common/appstate.h"
#include "common/clock.h"
#include "common/msgbox.h"
#include "common/settings.h"
#include "common/sqlexec.h"
#include "common/uibridge.h"
#include "engine/dbmng.h"
#include "engine/dbmng_state.h"
#include "engine/updthread.h"
#include "platform/jvfeed.h"
#include "platform/jvlink.h"
#include "support/dmfixture.h"
#include "support/recbuilder.h"

#include <QDir>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Every change the update thread shows, in order. A hook sees each one on the calling thread, so a
// test can act at an exact point of a pass.
class RecordingSink : public UiSink {
public:
    struct Event {
        char what; // 't' text, 'p' progress, 'i' icon
        int n; // panel, percent or image
        std::string text;
    };
    using Hook = std::function<void(const Event&)>;

    void sb_set_text(int panel, const std::string& text) override { add({ 't', panel, text }); }
    void sb_set_prog(int percent) override { add({ 'p', percent, {} }); }
    void tray_icon_set(int image, const std::string& tip) override { add({ 'i', image, tip }); }

    void set_hook(Hook h)
    {
        std::lock_guard<std::mutex> lk(mtx_);
        hook_ = std::move(h);
    }
    std::vector<Event> events() const
    {
        std::lock_guard<std::mutex> lk(mtx_);
        return ev_;
    }
    std::vector<std::string> texts(int panel) const
    {
        std::vector<std::string> out;
        for (const auto& e : events())
            if (e.what == 't' && e.n == panel)
                out.push_back(e.text);
        return out;
    }
    bool has_text(int panel, const std::string& t) const
    {
        for (const auto& s : texts(panel))
            if (s == t)
                return true;
        return false;
    }
    std::vector<int> progress() const
    {
        std::vector<int> out;
        for (const auto& e : events())
            if (e.what == 'p')
                out.push_back(e.n);
        return out;
    }
    std::vector<std::pair<int, std::string>> icons() const
    {
        std::vector<std::pair<int, std::string>> out;
        for (const auto& e : events())
            if (e.what == 'i')
                out.emplace_back(e.n, e.text);
        return out;
    }

private:
    void add(const Event& e)
    {
        Hook h;
        {
            std::lock_guard<std::mutex> lk(mtx_);
            ev_.push_back(e);
            h = hook_;
        }
        if (h)
            h(e);
    }
    mutable std::mutex mtx_;
    std::vector<Event> ev_;
    Hook hook_;
};

class EngineFixture : public DmFixture {
protected:
    void SetUp() override
    {
        DmFixture::SetUp();
        if (HasFatalFailure())
            return;
        unsetenv("QMARK_JVLINK_DIR");
        base = tmp.path().toStdString() + "/";
        feed = base + "JVLink/";
        QDir().mkpath(QString::fromStdString(feed));
        QDir().mkpath(QString::fromStdString(base + "Log"));
        jvfeed_set_service_key(feed, "TESTKEY0123");
        jvl1 = std::make_unique<TJVLink>(base);
        jvl2 = std::make_unique<TJVLink>(base);
        jvl3 = std::make_unique<TJVLink>(base);
        for (TJVLink* j : { jvl1.get(), jvl2.get(), jvl3.get() }) {
            TJVLink::Faults f;
            f.journal = true;
            j->set_faults(f);
        }
        set_clock([] { return QDateTime(QDate(2024, 3, 8), QTime(10, 0, 0)); });
        sink = std::make_shared<RecordingSink>();
        set_ui_sink(sink);
        set_log_enabled(true);
        set_retry_pause_ms(10);
        set_thrd_wait_scale(1.0);
        settings_edit([](TSettings& s) { s = TSettings {}; });
        run_stat = 5;
        stop_f = 0;
        dbmng_row_held = false; // each test is a program run of its own
        nml_lstupd_dttm.clear();
        tw_lstupd_dttm.clear();
        rt_lstupd_dttm.clear();
    }

    void TearDown() override
    {
        // A thread left running by a failed test must not outlive the database and controls.
        if (upd_thrd_f) {
            run_stat = 9;
            wait_until([] { return !upd_thrd_f; }, 30000);
        }
        if (sink)
            sink->set_hook(nullptr);
        set_ui_sink(nullptr);
        set_log_enabled(false);
        set_clock(nullptr);
        set_thrd_wait_scale(1.0);
        settings_edit([](TSettings& s) { s = TSettings {}; });
        run_stat = 1;
        stop_f = 0;
        jvl1.reset();
        jvl2.reset();
        jvl3.reset();
        DmFixture::TearDown();
    }

    // Polls pred every 20 ms; false when it stayed false for max_ms (a guard against hangs only).
    static bool wait_until(const std::function<bool()>& pred, int max_ms)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(max_ms);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // A full-length race record of 2024-03-02 at course 06 (meeting 01, day 01) with race number rno.
    static std::string ra(
        const std::string& rno, const std::string& opdt = "20240302", const std::string& made = "20240301")
    {
        return build_record("RA", 1272, '7', made,
            { { 11, opdt }, { 19, "06" }, { 21, "01" }, { 23, "01" }, { 25, rno }, { 32, "レース" + rno } });
    }

    void stored_file(const std::string& ts, const std::string& tag, const std::vector<std::string>& recs,
        const std::string& spec = "RACE", const std::string& sub = "stored")
    {
        jvfeed_write_file(feed, sub, spec, ts, tag, recs);
    }

    void fault(TJVLink& j, const std::function<void(TJVLink::Faults&)>& f)
    {
        TJVLink::Faults x = j.faults();
        f(x);
        j.set_faults(x);
    }

    // The stand-in's call journal, one call a line, without the time stamp.
    std::vector<std::string> journal() const
    {
        std::vector<std::string> out;
        std::ifstream in(feed + "calls.log");
        std::string line;
        while (std::getline(in, line)) {
            size_t sp = line.find(' ');
            out.push_back(sp == std::string::npos ? line : line.substr(sp + 1));
        }
        return out;
    }
    std::vector<std::string> journal_with(const std::string& part) const
    {
        std::vector<std::string> out;
        for (const auto& l : journal())
            if (l.find(part) != std::string::npos)
                out.push_back(l);
        return out;
    }

    // The log lines of the fixed day, without their time stamps.
    std::vector<std::string> log_lines() const
    {
        std::vector<std::string> out;
        std::ifstream in(base + "Log/2024/0308.LOG", std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            out.push_back(line.size() > 20 ? line.substr(20) : std::string());
        }
        return out;
    }

    // The marks as the row holds them.
    std::vector<std::string> dbmng_marks()
    {
        auto r = rows("SELECT NMLSTUPDDTTM,TWLSTUPDDTTM,RTLSTUPDDTTM FROM DBMNG");
        return r.empty() ? std::vector<std::string> {} : r[0];
    }

    std::string base, feed;
    std::unique_ptr<TJVLink> jvl1, jvl2, jvl3;
    std::shared_ptr<RecordingSink> sink;
};

// The first-start marks with the fixed clock: seven days before 2024-03-08 10:00:00.
inline const std::string week_back = "20240301100000";

// Ready for a stored-data pass: its control opened and the first-start row written.
class StoredFixture : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(jvl2->JVInit("TEST"), 0);
        chk_dbmng(0); // the first-start row, marks a week back
    }
};
