#pragma once
#include <string>

// The folder of the program file, with a trailing '/'. Tests may point it elsewhere.
std::string prog_dir();
void set_prog_dir(const std::string& dir);
