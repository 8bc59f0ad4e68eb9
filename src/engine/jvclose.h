#pragma once
#include "platform/jvlink.h"

#include <string>

// A message with a JV-Link result code: head + "(エラーコード:N)".
inline std::string code_msg(const char* head, int code)
{
    return std::string(head) + "(エラーコード:" + std::to_string(code) + ")";
}

// Closes a request on every way out, exceptions included; the normal path closes it itself to
// report a failed close.
class CloseGuard {
public:
    explicit CloseGuard(TJVLink& j)
        : jvl_(j)
    {
    }
    ~CloseGuard()
    {
        if (!closed_) {
            try {
                jvl_.JVClose();
            } catch (...) {
                // already leaving through an exception; the thread's handler reports that one
            }
        }
    }
    CloseGuard(const CloseGuard&) = delete;
    CloseGuard& operator=(const CloseGuard&) = delete;
    int close()
    {
        closed_ = true;
        return jvl_.JVClose();
    }

private:
    TJVLink& jvl_;
    bool closed_ = false;
};
