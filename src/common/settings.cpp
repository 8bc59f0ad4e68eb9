/*
 * Holds the shared settings object and copies it under its lock.
 */
#include "common/settings.h"

TSettings g_set;
std::mutex g_set_mtx;

TSettings settings_snapshot()
{
    std::lock_guard<std::mutex> lk(g_set_mtx);
    return g_set;
}
