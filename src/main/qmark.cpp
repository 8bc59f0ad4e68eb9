#include "shell/startup.h"

int main(int argc, char** argv)
{
    return qmark_main(argc, argv);
}
