// Commands whose work is not built yet: each owner moves its handler into the file of its work.
#include "shell/mainwindow.h"

#include <QAction>

// The commands whose screen or work is still to come: present, but disabled. An owner who builds one
// takes its handler out of this file and its actions out of this table.
void Tf_main::disable_unbuilt_commands()
{
    QAction* Tf_main::*const unbuilt[] = {
        &Tf_main::mi_prn, &Tf_main::tb_prn, // print
        &Tf_main::mi_export, &Tf_main::tb_export, &Tf_main::mi_import, // CSV
        &Tf_main::mi_log, &Tf_main::tb_log, // log
        &Tf_main::mi_gui, &Tf_main::tb_gui, // query builder
        &Tf_main::mi_dbinfo, &Tf_main::tb_dbinfo, // database status
        &Tf_main::mi_mnt, // maintenance
        &Tf_main::mi_itkbt, // international import
        &Tf_main::mi_backup, &Tf_main::mi_restore, // backup and restore
        &Tf_main::mi_fldspclr, // blank clean-up
        &Tf_main::mi_toolbar, // tool-bar list
        &Tf_main::mi_odbc, // ODBC
        &Tf_main::mi_verinfo, // version
    };
    for (auto a : unbuilt)
        if (this->*a)
            (this->*a)->setEnabled(false);
}

void Tf_main::mi_prnClick()
{
}
void Tf_main::mi_exportClick()
{
}
void Tf_main::mi_importClick()
{
}
void Tf_main::mi_logClick()
{
}
void Tf_main::mi_guiClick()
{
}
void Tf_main::mi_dbinfoClick()
{
}
void Tf_main::mi_mntClick()
{
}
void Tf_main::mi_fldspclrClick()
{
}
void Tf_main::mi_toolbarClick()
{
}
void Tf_main::mi_odbcClick()
{
}
void Tf_main::mi_verinfoClick()
{
}
