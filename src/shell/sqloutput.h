#pragma once
// An export or print of the SQL search window's result is under way. It handles window messages
// between its steps, so commands come meanwhile: the window refuses to run, clear or close, a second
// export or print and a restore are refused, and a quit waits for it (it stops at its next step).

// Starts an output (false, with the refusal shown, while one runs) and ends it when destroyed.
class TSqlOutput {
public:
    TSqlOutput();
    ~TSqlOutput();
    TSqlOutput(const TSqlOutput&) = delete;
    TSqlOutput& operator=(const TSqlOutput&) = delete;
    bool started() const { return started_; }

private:
    bool started_ = false;
};

bool sql_output_running();
// While an output runs: shows the SQL window's refusal and returns true.
bool sql_output_refused();
// Between two steps: handles window messages; false once a quit has begun.
bool sql_output_go_on();
