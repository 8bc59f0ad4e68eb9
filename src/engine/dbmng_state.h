#pragma once
#include <atomic>

// STOPF of the update state row: 1 while another application asks the updater to pause.
extern std::atomic<int> stop_f;
