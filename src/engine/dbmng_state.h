#pragma once
#include <atomic>

// STOPF of the update state row: 1 while another application asks the updater to pause.
extern std::atomic<int> stop_f;

// True once this run has read (or inserted) the DBMNG row: a row missing after that is put back with
// the marks held in memory, not with marks a week back that would jump over data never read.
extern std::atomic<bool> dbmng_row_held;
