#pragma once
#include <string>

// The launcher: with "/START", starts the main program when the settings ask for it, then ends.
int qmarkchk_main(int argc, char** argv);

// Command-line modes: 0 none, 1 "/START", 2 "/UPDATE" (recognised, no effect).
enum { exec_none = 0, exec_start = 1, exec_update = 2 };
// The mode of the text after the program name; only its beginning counts, in any case.
int exec_mode_of(const std::string& cmd_line);
// The arguments after the program name joined with single blanks.
std::string cmd_line_of(int argc, char** argv);
