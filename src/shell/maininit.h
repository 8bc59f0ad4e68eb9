#pragma once
#include <functional>
#include <string>

// What the main initialisation shows at the first start; screens not built yet answer Cancel.
struct TFirstStartDialogs {
    std::function<int()> setup;      // the data set-up dialog, modal result (1 OK, 2 Cancel)
    std::function<int()> cfg;        // the settings dialog
    std::function<void()> user_toolbar; // the user tool buttons
};
TFirstStartDialogs& first_start_dialogs();

// Brings the program from run state 1 to 5 (first timer tick, UI thread). 0 when the JV-Link controls
// were created, -1 when not. A connection that cannot be opened raises fb::DbError.
int main_init();

// The purge of race-day rows older than seven days, by the purge switches.
void purge_old_rows();
