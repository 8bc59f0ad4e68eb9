#include "shell/backup.h"
#include "shell/mainwindow.h"

void Tf_main::mi_backupClick()
{
    cmd_backup(sd_bkup);
}

void Tf_main::mi_restoreClick()
{
    cmd_restore(od_bkup);
}
