/*
 * Passes a message to the installed presenter, or prints it to standard error and answers by
 * itself when none is installed. The one-argument form derives the kind from the text and hands
 * over to the two-argument form. The presenter is shared between threads under the mutex.
 */
#include "common/msgbox.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

const char* const app_title = "Quillmark Server";

namespace {
std::mutex mtx;
MsgPresenter presenter;

}

bool msg_box_stderr_mode()
{
    const char* e = std::getenv("QMARK_MSGBOX");
    return e && std::strcmp(e, "stderr") == 0;
}

MsgKind msg_kind(const std::string& t)
{
    // The question mark is tested first: "Delete it?!" is a Question, not a Warning.
    if (t.find('?') != std::string::npos || t.find("？") != std::string::npos)
        return MsgKind::Question;
    if (t.find('!') != std::string::npos || t.find("！") != std::string::npos)
        return MsgKind::Warning;
    return MsgKind::Info;
}

void set_msg_presenter(MsgPresenter p)
{
    std::lock_guard<std::mutex> lk(mtx);
    presenter = std::move(p);
}

int msg_box(const std::string& text)
{
    return msg_box(text, msg_kind(text));
}

int msg_box(const std::string& text, MsgKind kind)
{
    MsgPresenter p;
    {
        // Copied under the lock but called after its release, so a box waiting for the user blocks
        // no other caller.
        std::lock_guard<std::mutex> lk(mtx);
        p = presenter;
    }
    if (p) {
        int r = p(text, kind);
        if (msg_box_stderr_mode())
            std::fprintf(stderr, "[msg_box -> %d] %s\n", r, text.c_str());
        return r;
    }
    int answer = kind == MsgKind::Question ? 2 : 1;
    std::fprintf(stderr, "[msg_box %s -> %d] %s\n",
                 kind == MsgKind::Question ? "question" : kind == MsgKind::Warning ? "warning" : "info", answer,
                 text.c_str());
    std::fflush(stderr);
    return answer;
}
