#pragma once
#include <functional>
#include <string>

// The hourglass for the screens, by the same rule as the shell's: one managed override cursor, busy
// sets it, default clears every override (a message box also clears it and does not restore it).
void screen_busy();
void screen_default();

// The application's standard error display for an error a screen cannot go on from (a file that cannot
// be written). The program may install its own display; tests install one that records.
using ErrorDisplay = std::function<void(const std::string& text)>;
void set_error_display(ErrorDisplay d);
void show_error_display(const std::string& text);
