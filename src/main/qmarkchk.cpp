#include "launcher/launcher.h"

int main(int argc, char** argv)
{
    return qmarkchk_main(argc, argv);
}
