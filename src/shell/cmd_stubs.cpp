// Commands whose work is not built yet: each owner moves its handler into the file of its work.
#include "shell/mainwindow.h"

#include <QAction>

// The commands whose screen or work is still to come: present, but disabled. An owner who builds one
// takes its handler out of this file and its actions out of this table.
void Tf_main::disable_unbuilt_commands()
{
    QAction* Tf_main::*const unbuilt[] = {
        &Tf_main::mi_itkbt, // international import
        &Tf_main::mi_backup, &Tf_main::mi_restore, // backup and restore
    };
    for (auto a : unbuilt)
        if (this->*a)
            (this->*a)->setEnabled(false);
}
