/*
 * Serves local time and a millisecond tick from replaceable sources, falling back to the system
 * clocks while none is set; one mutex guards both.
 */
#include "common/clock.h"

#include <chrono>
#include <mutex>

namespace {
std::mutex mtx;
std::function<QDateTime()> clock_fn;
std::function<uint32_t()> tick_fn;
}

QDateTime now_local()
{
    std::function<QDateTime()> f;
    {
        // The source is copied under the lock and called after it, so it may itself call
        // set_clock.
        std::lock_guard<std::mutex> lk(mtx);
        f = clock_fn;
    }
    return f ? f() : QDateTime::currentDateTime();
}

void set_clock(std::function<QDateTime()> f)
{
    std::lock_guard<std::mutex> lk(mtx);
    clock_fn = std::move(f);
}

uint32_t tick_count()
{
    std::function<uint32_t()> f;
    {
        std::lock_guard<std::mutex> lk(mtx);
        f = tick_fn;
    }
    if (f)
        return f();
    using namespace std::chrono;
    return (uint32_t)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void set_tick_source(std::function<uint32_t()> f)
{
    std::lock_guard<std::mutex> lk(mtx);
    tick_fn = std::move(f);
}
