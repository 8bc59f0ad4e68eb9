#include "common/settings.h"
#include "screens/mdichild.h"
#include "screens/sqlwin.h"
#include "shell/mainwindow.h"

#include <QMdiArea>

void Tf_main::mi_sqlClick()
{
    if (!f_sql) {
        auto* w = new Tf_sql;
        mdi->addSubWindow(w);
        TSettings s = settings_snapshot();
        mdi_child_place(mdi, w, { s.sql_left, s.sql_top, s.sql_width, s.sql_height });
    }
    mdi_child_show(mdi, f_sql);
}
