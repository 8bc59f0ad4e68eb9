#pragma once
#include <string>
#include <string_view>

// Table names read from TBMNG or typed by the user reach a statement only through these: the name
// as a quoted identifier, so no text around it can become SQL.

// ASCII letters upper-cased, every other byte kept (as an unquoted name would resolve).
std::string ascii_upper(std::string_view s);
// The name without surrounding ASCII blanks, upper-cased, as a quoted identifier.
std::string tbnm_ident(std::string_view tbnm);
