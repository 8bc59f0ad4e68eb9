/*
 * Holds the one shared set of control pointers that jvl_exist() tests.
 */
#include "shell/jvlinks.h"

JVLinks g_jvl;
