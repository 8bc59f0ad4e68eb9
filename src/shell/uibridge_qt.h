#pragma once
#include "common/msgbox.h"
#include "common/uibridge.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// The UI sink of the program: calls on the UI thread apply at once; calls from another thread are
// stored and one flush is posted to the UI thread, where the latest value of each item wins.
class QtUiSink : public UiSink, public std::enable_shared_from_this<QtUiSink> {
public:
    struct Target {
        std::function<void(int panel, const std::string& text)> text;
        std::function<void(int percent)> prog;
        std::function<void(int image, const std::string& tip)> tray;
    };
    explicit QtUiSink(Target target);

    void sb_set_text(int panel, const std::string& text) override;
    void sb_set_prog(int percent) override;
    void tray_icon_set(int image, const std::string& tip) override;

    // The target is going away: later calls and pending flushes do nothing.
    void detach();

private:
    void post_locked();
    void flush();

    std::mutex mtx_;
    Target target_;
    bool posted_ = false;
    std::optional<std::string> text_[4];
    std::optional<int> prog_;
    std::optional<std::pair<int, std::string>> tray_;
};

// The message-box presenter: on the UI thread a modal box; from another thread the box is posted to
// the UI thread, opened there without a nested event loop, and the calling thread waits for the
// answer. Caption app_title; the kind gives icon and buttons, Cancel is the default of a question.
int qt_msg_box(const std::string& text, MsgKind kind);

// Installs qt_msg_box and the UI thread's lock-wait hook (events are served while it waits for
// cs_db, so the update thread's boxes can be shown and answered meanwhile).
void install_qt_bridge();
void remove_qt_bridge();

// The standard error display of an escaped error (QMARK_MSGBOX=stderr prints it instead).
void show_std_error(const std::string& text);
