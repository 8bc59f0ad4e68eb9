#include "launcher/launcher.h"

int qmarkchk_main(int, char**)
{
    return 0;
}
