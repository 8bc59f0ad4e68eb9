#include "shell/sqloutput.h"

#include "common/appstate.h"
#include "screens/sqlwin.h"

#include <QCoreApplication>

namespace {
bool running = false;
}

TSqlOutput::TSqlOutput()
{
    if (f_sql && f_sql->refused_while_output())
        return;
    if (running)
        return;
    running = true;
    started_ = true;
    if (f_sql)
        f_sql->output_running = true;
}

TSqlOutput::~TSqlOutput()
{
    if (!started_)
        return;
    running = false;
    if (f_sql)
        f_sql->output_running = false;
}

bool sql_output_running()
{
    return running;
}

bool sql_output_go_on()
{
    QCoreApplication::processEvents();
    return run_stat < 9;
}
