#pragma once
#include <string>

// Opens a web page with the user's default program; when that fails shows "ブラウザを表示できません。".
// Only http and https addresses are opened: a local path could name a program and run it.
void open_url(const std::string& target);
bool open_url_allowed(const std::string& target);
