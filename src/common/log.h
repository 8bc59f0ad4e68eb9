#pragma once
#include <string>

// Appends "YYYY/MM/DD HH:NN:SS " + text to the day's file Log/YYYY/MMDD.LOG beside the program.
// The Log folder must exist; a line that cannot be written is lost silently.
void write_log(const std::string& text);
// The day's log file for a given time (for the log viewer and tests).
std::string log_file_path(const std::string& base_dir, int year, int month, int day);
