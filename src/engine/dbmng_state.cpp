/*
 * Defines the pause and row-held flags, atomic for use across threads.
 */
#include "engine/dbmng_state.h"

std::atomic<int> stop_f { 0 };
std::atomic<bool> dbmng_row_held { false };
