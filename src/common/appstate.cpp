/*
 * Holds the process-wide state; a process begins in run state 1.
 */
#include "common/appstate.h"

std::atomic<int> run_stat{1};
std::atomic<bool> upd_thrd_f{false};
std::string app_dir;
