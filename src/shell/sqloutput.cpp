#include "shell/sqloutput.h"

#include "common/appstate.h"
#include "screens/sqlwin.h"

#include <QCoreApplication>

// The SQL window holds the state: an output is always of its result.
TSqlOutput::TSqlOutput()
{
    if (!f_sql || sql_output_refused())
        return;
    started_ = true;
    f_sql->output_running = true;
}

TSqlOutput::~TSqlOutput()
{
    if (started_ && f_sql)
        f_sql->output_running = false;
}

bool sql_output_running()
{
    return f_sql && f_sql->output_running;
}

bool sql_output_refused()
{
    return f_sql && f_sql->refused_while_output();
}

bool sql_output_go_on()
{
    QCoreApplication::processEvents();
    return run_stat < 9;
}
