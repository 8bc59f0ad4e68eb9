/*
 * Puts commits of the shared dm->jvl_batch under the database lock and brackets a pass with
 * UpdPass, which rolls back unless finish() was called.
 */
#include "engine/updbatch.h"

#include "common/dblock.h"
#include "common/dm.h"
#include "common/sqlexec.h"

bool upd_commit()
{
    if (!dm)
        return true;
    DbLockGuard lock;
    return commit_batch(dm->jvl_batch) && !dm->jvl_batch.lost();
}

bool upd_lost()
{
    if (!dm || !dm->jvl_batch.lost())
        return false;
    upd_commit();
    return true;
}

void upd_rollback() noexcept
{
    if (!dm)
        return;
    dm->jvl_batch.rollback();
}

UpdPass::UpdPass()
{
    if (dm)
        dm->jvl_batch.begin_pass();
}

UpdPass::~UpdPass()
{
    if (!done_ && dm) {
        dm->jvl_batch.rollback();
        dm->jvl_batch.end_pass();
    }
}

bool UpdPass::finish()
{
    done_ = true;
    if (!dm)
        return true;
    DbLockGuard lock;
    bool committed = commit_batch(dm->jvl_batch);
    // end_pass() stands first so that it runs even after a failed commit.
    return dm->jvl_batch.end_pass() && committed;
}
