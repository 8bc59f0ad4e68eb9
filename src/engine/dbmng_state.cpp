#include "engine/dbmng_state.h"

std::atomic<int> stop_f { 0 };
