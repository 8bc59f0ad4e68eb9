/*
 * Sleeps in steps that divide the time exactly, running pending Qt events before each: 250 ms
 * gives 25 steps of 10.
 */
#include "common/wait.h"

#include <QCoreApplication>
#include <QThread>

int wait_step(int ms)
{
    if (ms % 1000 == 0)
        return 1000;
    if (ms % 100 == 0)
        return 100;
    if (ms % 10 == 0)
        return 10;
    return 1;
}

void wait_ms(int ms)
{
    int step = wait_step(ms);
    for (int sum = 0; sum < ms; sum += step) {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
        QThread::msleep(step);
    }
}
