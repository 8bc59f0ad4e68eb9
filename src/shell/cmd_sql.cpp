#include "common/settings.h"
#include "screens/mdichild.h"
#include "screens/sqlwin.h"
#include "shell/mainwindow.h"

#include <QMdiArea>

void Tf_main::mi_sqlClick()
{
    TSettings s = settings_snapshot();
    mdi_child_open(mdi, f_sql, { s.sql_left, s.sql_top, s.sql_width, s.sql_height });
}
