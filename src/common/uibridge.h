#pragma once
#include <memory>
#include <string>

// What the update thread shows the user: status panels, progress, the notification icon and log lines.
// The shell installs a sink that posts each change to the UI thread; tests install one that records.
class UiSink {
public:
    virtual ~UiSink() = default;
    virtual void sb_set_text(int panel, const std::string& text) = 0;
    virtual void sb_set_prog(int percent) = 0;
    virtual void tray_icon_set(int image, const std::string& tip) = 0;
};

void set_ui_sink(std::shared_ptr<UiSink> sink);
std::shared_ptr<UiSink> ui_sink();

// Callable from any thread; without a sink they do nothing.
void sb_set_text(int panel, const std::string& text);
void sb_set_prog(int percent);
void tray_icon_set(int image, const std::string& tip);
// Writes a log line only when LOG_F is 1 (set_log_enabled mirrors the setting).
void log_msg(const std::string& text);
void set_log_enabled(bool on);
