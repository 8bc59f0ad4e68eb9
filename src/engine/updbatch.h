#pragma once
// Where the update thread's batch (its open transaction over many records) is committed: file ends,
// request ends, waits, boxes, the pause, and at every pass end, whose result counts only once its
// rows are committed.

// Commits the update thread's open batch at a record boundary; false (after the error box) when
// rows of the pass are lost: this commit failed and the batch was rolled back, or an earlier one
// did (see upd_lost). True when there is no data module.
bool upd_commit();
// True when the pass's batch lost rows (a commit or rollback failed, also one that another thread's
// write started): the pass stops at this record boundary and fails. A loss not shown yet is shown
// here, after a commit.
bool upd_lost();
// Rolls back whatever the batch holds (the thread's exception path and its end).
void upd_rollback() noexcept;

// One pass of the update thread: records share the batch until finish().
class UpdPass {
public:
    UpdPass();
    ~UpdPass(); // rolls back what finish() did not commit
    UpdPass(const UpdPass&) = delete;
    UpdPass& operator=(const UpdPass&) = delete;
    // The last commit and the end of the pass's prepared statements; false when a commit of the
    // pass failed, so the pass has no result.
    bool finish();

private:
    bool done_ = false;
};
