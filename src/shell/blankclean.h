#pragma once
// The trailing-blank clean-up: rows stored by old versions with their trailing blanks are rewritten
// right-trimmed, blank values as NULL, for every data table of TBMNG.
#include "common/fbdb.h"

#include <cstddef>
#include <string>

// Rows the clean-up reads in one step.
constexpr size_t blank_clean_step = 1000;

// Cleans one table: reads it a step at a time on a cursor of rq's connection and, for each row holding a value with trailing half- or
// full-width blanks, runs one UPDATE on wq that sets the trimmed values and finds the row by the
// stored values of its first keys columns. Every statement is logged. table must be a name that
// tb_key_cnt knows. Always returns 0.
int clear_tbl_spaces(fb::Query& rq, fb::Query& wq, const std::string& table, int keys);

// The command "不要スペースクリア": refused while automatic update is on or an update runs, asks first,
// then cleans the data tables of TBMNG in TBNO order, showing its progress in the status bar.
void fld_space_clear();

// The clean-up is running (it handles events while it works, so commands can come meanwhile; one
// that would let a converter write beside it asks this first).
bool fld_space_clear_running();
