#include "shell/cursor.h"

#include <QApplication>
#include <QCursor>

void cursor_busy()
{
    if (QApplication::overrideCursor())
        QApplication::changeOverrideCursor(QCursor(Qt::WaitCursor));
    else
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void cursor_default()
{
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}
