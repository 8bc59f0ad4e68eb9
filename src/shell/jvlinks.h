#pragma once
#include "engine/updthread.h"

// The three JV-Link controls, created by the main initialisation; null while missing.
extern JVLinks g_jvl;
inline bool jvl_exist()
{
    return g_jvl.jvl1 && g_jvl.jvl2 && g_jvl.jvl3;
}
