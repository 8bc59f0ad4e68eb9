#pragma once
#include <functional>

// Ends a run at run state 9, tick by tick: -1 not yet done, 0 done (run state 999).
int app_shutdown();

// Frees what the run owns, once no update thread uses it any more.
void release_controls();
