#pragma once
#include <QString>
#include <optional>
#include <stdexcept>
#include <string>

// A text file that could not be read or written; what() names the file and the reason.
class sql_file_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// SQL text files (history and the user's own): UTF-8 with CR LF after every line. A file that is not
// valid UTF-8 (one written by a Shift-JIS editor) is read as CP932. Reading gives the lines joined by
// "\n" without the last line end. Both throw sql_file_error.
QString read_sql_file(const QString& path);
// Replaces the file as a whole, so a failed write never leaves half a file; the folder must exist.
void write_sql_file(const QString& path, const QString& text);

// History file n: <app_dir>SQL/History/SQL01.SQL .. (two digits at least).
QString history_path(const std::string& app_dir, int n);

// The history ring: HISTORY_NUM files, HISTORY_CNT the newest (both in g_set), and the position
// the memo shows (0: none; k: the k-th newest file).
class TSqlHistory {
public:
    explicit TSqlHistory(std::string app_dir);

    int position() const { return pos_; }

    // After a run that executed at least one statement: the next slot of the ring receives text and
    // the position goes back to 0. Nothing when the history is off. Throws sql_file_error when the file
    // cannot be written (the counter has moved on all the same).
    void record(const QString& text);
    // One step back (F6): the older file's text, or nothing when the memo stays as it is.
    std::optional<QString> back();
    // One step forward (F7): the newer file's text, an empty text for a fresh memo, or nothing when the
    // memo stays as it is.
    std::optional<QString> forward();

    // The file that position pos shows: HISTORY_CNT + 1 - pos, wrapped into 1..HISTORY_NUM.
    static int file_no(int cnt, int pos, int num);

private:
    std::optional<QString> load(int n);
    std::string app_dir_;
    int pos_ = 0;
};
