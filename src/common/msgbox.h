#pragma once
#include <functional>
#include <string>

// The box a text asks for: a question mark gives OK/Cancel (Cancel default), an exclamation mark the
// warning icon, anything else information.
enum class MsgKind { Question, Warning, Info };
MsgKind msg_kind(const std::string& text);

// Shows a box and returns the button: 1 OK, 2 Cancel. Called from any thread.
using MsgPresenter = std::function<int(const std::string& text, MsgKind kind)>;
void set_msg_presenter(MsgPresenter p);

// Every user message of the program. Without a presenter (no user interface yet) the text goes to
// standard error and the default button answers.
int msg_box(const std::string& text);
// The same with the kind given (a text shortened for the screen keeps the kind of its whole).
int msg_box(const std::string& text, MsgKind kind);
// QMARK_MSGBOX=stderr in the environment: the program installs no window presenter, so an unattended
// run prints every box and never waits on one (a presenter a test installs is still used, and echoed).
bool msg_box_stderr_mode();

// The application title, the caption of every box.
extern const char* const app_title;
