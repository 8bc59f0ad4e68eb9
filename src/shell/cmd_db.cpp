// The database commands: the status and maintenance windows and the trailing-blank clean-up.
#include "common/settings.h"
#include "screens/dbstatwin.h"
#include "screens/mdichild.h"
#include "screens/mntwin.h"
#include "shell/blankclean.h"
#include "shell/mainwindow.h"

#include <QMdiArea>

void Tf_main::mi_dbinfoClick()
{
    TSettings s = settings_snapshot();
    mdi_child_open(mdi, f_dbstat, { s.dbstat_left, s.dbstat_top, s.dbstat_width, s.dbstat_height });
}

void Tf_main::mi_mntClick()
{
    TSettings s = settings_snapshot();
    mdi_child_open(mdi, f_mnt, { s.mnt_left, s.mnt_top, s.mnt_width, s.mnt_height });
}

void Tf_main::mi_fldspclrClick()
{
    fld_space_clear();
}
