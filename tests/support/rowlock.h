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

// Another application's write that waits at most lock_wait_s seconds for a row lock; true when it
// was committed.
inline bool write_within(const std::string& db, const std::string& sql, char lock_wait_s)
{
    fb::engine_env_init(std::string(QMARK_BIN_DIR) + "/engine");
    fb::Connection c;
    c.attach({ db, "SYSDBA", "" });
    const char tpb[] = { isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_wait,
        isc_tpb_lock_timeout, 4, lock_wait_s, 0, 0, 0 };
    ISC_STATUS_ARRAY st;
    isc_tr_handle tr = 0;
    isc_start_transaction(st, &tr, 1, c.handle(), (unsigned short)sizeof tpb, tpb);
    fb::check(st, "start transaction");
    isc_dsql_execute_immediate(st, c.handle(), &tr, 0, sql.c_str(), SQL_DIALECT_V6, nullptr);
    if (st[0] == 1 && st[1] != 0) {
        c.rollback(tr);
        return false;
    }
    isc_commit_transaction(st, &tr);
    if (st[0] == 1 && st[1] != 0) {
        c.rollback(tr);
        return false;
    }
    return true;
}
