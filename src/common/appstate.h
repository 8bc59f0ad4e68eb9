#pragma once
#include <atomic>
#include <string>

// Application run state: 1 starting, 5 running, 9 quit requested, 999 shut down.
extern std::atomic<int> run_stat;
// Set while an update thread runs; the creator claims it before starting one.
extern std::atomic<bool> upd_thrd_f;
// The main program's folder with a trailing '/', set by the main initialisation.
extern std::string app_dir;
