#pragma once
#include <string>

class TJVLink;

// True once a quit was asked for (run state 9) or the shutdown has finished (999): every wait and
// loop of the update thread ends on it.
bool thrd_quit();

// Waits ms milliseconds, returning early (within a fraction of a second) when thrd_quit() turns true.
// Used by every wait of the import engine.
void thrd_wait_ms(int ms);
// Tests run the thread's waits faster: every thrd_wait_ms lasts ms * scale. 1 for the program.
void set_thrd_wait_scale(double scale);

// The notification icon: image (0 idle, 2 waiting, 3 paused, 4 downloading, 5 importing) and the
// application title followed by tip_suffix as its tip.
void upd_tray(int image, const std::string& tip_suffix = std::string());

// The interval between update cycles in milliseconds: CHK_INTVAL minutes held to 1..1440, so a
// setting of 0 or a hand-edited huge value neither spins nor overflows.
long long upd_intval_ms(int chk_intval);

// The three controls the thread drives: jvl1 real-time passes, jvl2 stored-data passes, jvl3 only
// initialised. They must outlive the thread.
struct JVLinks {
    TJVLink* jvl1 = nullptr;
    TJVLink* jvl2 = nullptr;
    TJVLink* jvl3 = nullptr;
};

// The update thread. It frees itself when its body ends.
class TJVLinkThread {
public:
    TJVLinkThread(bool CreateSuspended, const JVLinks& links);
    virtual ~TJVLinkThread();
    TJVLinkThread(const TJVLinkThread&) = delete;
    TJVLinkThread& operator=(const TJVLinkThread&) = delete;

    // Starts a thread created suspended; throws std::system_error when no thread can be made.
    void Resume();

protected:
    virtual void Execute();

private:
    static void thread_main(TJVLinkThread* self);
    void run_guarded() noexcept;

    JVLinks jvl_;
    bool started_ = false;
};

// The only way the program starts an update thread: claims upd_thrd_f (so two threads can never
// run), then creates and resumes one. False when one already runs, a control is missing or no thread
// could be made (the flag is then released).
bool start_update_thread(const JVLinks& links);
