/*
 * Hands status, progress and icon changes to the sink installed at that moment, and log lines to
 * write_log while logging is on.
 */
#include "common/uibridge.h"

#include "common/log.h"

#include <atomic>
#include <mutex>

namespace {
std::mutex mtx;
std::shared_ptr<UiSink> sink;
std::atomic<bool> log_on{false};
}

void set_ui_sink(std::shared_ptr<UiSink> s)
{
    std::lock_guard<std::mutex> lk(mtx);
    sink = std::move(s);
}

std::shared_ptr<UiSink> ui_sink()
{
    // The lock covers only the copying; the caller's shared_ptr keeps the sink alive during its
    // call even if another replaces it.
    std::lock_guard<std::mutex> lk(mtx);
    return sink;
}

void sb_set_text(int panel, const std::string& text)
{
    if (auto s = ui_sink())
        s->sb_set_text(panel, text);
}

void sb_set_prog(int percent)
{
    if (auto s = ui_sink())
        s->sb_set_prog(percent);
}

void tray_icon_set(int image, const std::string& tip)
{
    if (auto s = ui_sink())
        s->tray_icon_set(image, tip);
}

void log_msg(const std::string& text)
{
    if (log_on)
        write_log(text);
}

void set_log_enabled(bool on)
{
    log_on = on;
}
