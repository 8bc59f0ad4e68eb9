#pragma once
#include <QDateTime>
#include <cstdint>
#include <functional>

// The program's one clock, so tests can fix the time. Unset, it is the system's local time.
QDateTime now_local();
void set_clock(std::function<QDateTime()> f);
// A 32-bit millisecond tick count that wraps, like the platform's.
uint32_t tick_count();
void set_tick_source(std::function<uint32_t()> f);
