// Commands whose work is not built yet: each owner moves its handler into the file of its work.
#include "shell/mainwindow.h"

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
void Tf_main::mi_sqlClick()
{
}
void Tf_main::mi_guiClick()
{
}
void Tf_main::mi_dbupdClick()
{
}
void Tf_main::mi_dbinfoClick()
{
}
void Tf_main::mi_mntClick()
{
}
void Tf_main::mi_itkbtClick()
{
}
void Tf_main::mi_backupClick()
{
}
void Tf_main::mi_restoreClick()
{
}
void Tf_main::mi_fldspclrClick()
{
}
void Tf_main::mi_cfgClick()
{
}
void Tf_main::mi_toolbarClick()
{
}
void Tf_main::mi_datsetupClick()
{
}
void Tf_main::mi_odbcClick()
{
}
void Tf_main::mi_jravanClick()
{
}
void Tf_main::mi_helpClick()
{
}
void Tf_main::mi_wrenhallClick()
{
}
void Tf_main::mi_verupClick()
{
}
void Tf_main::mi_verinfoClick()
{
}
