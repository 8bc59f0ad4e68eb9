#pragma once
#include "common/fbdb.h"

#include <string>

// Another application's transaction: it ran one statement (an UPDATE of the rows to hold) and keeps
// those rows locked until released.
class RowLock {
public:
    RowLock(const std::string& db, const std::string& update)
    {
        fb::engine_env_init(std::string(QMARK_BIN_DIR) + "/engine");
        c_.attach({db, "SYSDBA", ""});
        tr_ = c_.begin();
        ISC_STATUS_ARRAY st;
        isc_dsql_execute_immediate(st, c_.handle(), &tr_, 0, update.c_str(), SQL_DIALECT_V6, nullptr);
        fb::check(st, "execute", update);
    }
    ~RowLock() { release(); }
    RowLock(const RowLock&) = delete;
    RowLock& operator=(const RowLock&) = delete;
    void release() { c_.rollback(tr_); }

private:
    fb::Connection c_;
    isc_tr_handle tr_ = 0;
};
