#pragma once
#include <functional>

// The program-wide recursive lock cs_db around every statement and result-set step.
void db_lock();
void db_unlock();

// What the UI thread does between short slices while it waits for the lock, so the update thread's
// message boxes can still be shown and answered (set by the shell; none in plain tests).
void set_db_wait_hook(std::function<void()> hook);

class DbLockGuard {
public:
    DbLockGuard() { db_lock(); }
    ~DbLockGuard() { db_unlock(); }
    DbLockGuard(const DbLockGuard&) = delete;
    DbLockGuard& operator=(const DbLockGuard&) = delete;
};
