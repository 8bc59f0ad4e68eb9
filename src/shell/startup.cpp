#include "shell/startup.h"

#include <QApplication>

int qmark_main(int argc, char** argv)
{
    QApplication app(argc, argv);
    return 0;
}
