/*
 * Hands out one recursive lock; the UI thread polls for it and runs a hook between tries, while
 * other threads simply block.
 */
#include "common/dblock.h"

#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <mutex>

namespace {
std::recursive_timed_mutex cs_db;
std::mutex hook_mtx;
std::function<void()> wait_hook;

bool on_ui_thread()
{
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}
}

void set_db_wait_hook(std::function<void()> hook)
{
    std::lock_guard<std::mutex> lk(hook_mtx);
    wait_hook = std::move(hook);
}

void db_lock()
{
    std::function<void()> hook;
    if (on_ui_thread()) {
        // Copied here so the hook runs without hook_mtx held and may replace itself.
        std::lock_guard<std::mutex> lk(hook_mtx);
        hook = wait_hook;
    }
    if (!hook) {
        cs_db.lock();
        return;
    }
    while (!cs_db.try_lock_for(std::chrono::milliseconds(20)))
        hook();
}

void db_unlock()
{
    cs_db.unlock();
}
