// The "ODBC設定" command.
#include "screens/odbcdlg.h"
#include "shell/mainwindow.h"

void Tf_main::mi_odbcClick()
{
    // created once and kept, like the program's other dialogs
    if (!f_odbc)
        f_odbc = new Tf_odbc(this);
    f_odbc->exec();
}
