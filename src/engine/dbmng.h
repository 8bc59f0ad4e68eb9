#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

// The last-update marks "YYYYMMDDHHNNSS" (the real-time one: newest day fetched + time of that pass),
// mirrors of the DBMNG row. Only the update thread touches them.
extern std::string nml_lstupd_dttm;
extern std::string tw_lstupd_dttm;
extern std::string rt_lstupd_dttm;

// The DBMNG row lacks a column the thread reads; ends the update thread through its handler.
class dbmng_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the DBMNG row (inserting the first-start row into an empty table). flag 0 also reloads the
// three marks. Holds the calling thread while STOPF is 1, until it is not or the program quits.
// A failed SELECT leaves the marks and stop_f as they were.
void chk_dbmng(uint8_t flag);
// Writes the three marks back; an empty mark becomes NULL.
void upd_dbmng_lstupd();
// Publishes the update thread's activity to other applications: '0' idle, '1' waiting, '2'
// downloading, '3' importing, '9' paused.
void set_dbstatf(char state);

// The integer value of a STOPF text: 0 when it is empty or not a whole decimal number.
int stopf_value(const std::string& text);
