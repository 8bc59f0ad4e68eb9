#pragma once
// CSV files of the SQL result export and of the table import. The parser works on the bytes of one
// line and knows nothing of files or the database; the export and the import loop use no widgets.
// Files are UTF-8 without a byte-order mark; the import reads a file that is not valid UTF-8 as CP932.
#include "common/fbdb.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class ClientDataSet;
class QIODevice;
namespace fb {
class Cursor;
}

struct CsvOptions {
    char separator = ',';
    char quote = '"';
    size_t max_line = 65535; // bytes one read takes at most, its line end included
};

// The values of one data line (line end removed), taken from the left by the import's rules, at most
// max_values of them; an empty value is NULL (nullopt).
std::vector<fb::Value> csv_values(std::string_view line, size_t max_values, const CsvOptions& o = {});
// The target table of an import file's first line: the bytes before the first separator.
std::string csv_table_name(std::string_view line, const CsvOptions& o = {});
// The name as the statements use it: ASCII letters in upper case.
std::string csv_upper_name(std::string_view name);
// A name from outside as one quoted identifier: upper case (ASCII letters only), in double quotes with
// every double quote inside doubled, so it can never change the statement around it.
std::string csv_quote_ident(std::string_view name);
// The INSERT of one data line into the quoted table: its values, then NULL up to column_count; empty
// when the line gave no value.
std::string csv_insert_sql(const std::string& ident, const std::vector<fb::Value>& values, size_t column_count);

// Whether bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool csv_is_utf8(std::string_view bytes);

// Reads a device as the import reads a file: pieces of at most max_line bytes ending after a line
// feed, each a line of its own with one LF and then one CR removed. A piece that ends before the line
// end ends on a whole character. A CP932 device is decoded line by line to UTF-8.
class CsvLineReader {
public:
    enum class Enc { Utf8, Cp932 };
    CsvLineReader(QIODevice& dev, Enc enc, const CsvOptions& o = {});
    // False at the end of the device.
    bool next(std::string& line);
    // The line of the file (from 1) in which the last piece next() gave begins.
    size_t line_no() const { return line_no_; }

private:
    bool fill();
    QIODevice& dev_;
    Enc enc_;
    CsvOptions o_;
    std::string buf_;
    size_t pos_ = 0;
    bool eof_ = false;
    size_t lf_seen_ = 0;
    size_t line_no_ = 0;
};

// Decides a device's encoding (UTF-8 unless it is not valid UTF-8) and leaves it at its start, past a
// UTF-8 byte-order mark if it has one.
CsvLineReader::Enc csv_detect(QIODevice& dev);

// The export's lines, each ended by CR LF: the field names in the given column order (field order when
// order is empty), each in double quotes; a record's values in field order, quoted with inner double
// quotes doubled, NULL as two double quotes.
std::string csv_header_line(const std::vector<fb::Column>& cols, const std::vector<int>& order = {});
std::string csv_header_line(const ClientDataSet& ds, const std::vector<int>& order = {});
std::string csv_record_line(const fb::Row& row);

// Asked between the export's steps (window messages are handled there); false cancels the export.
using CsvGoOn = std::function<bool()>;
// Writes the header and every record of an open cursor, a step of rows at a time, each step's lines
// with one checked write; false at the first write that does not complete, a database error (shown)
// or a cursor that ended before its last row. Each step is read under cs_db.
bool csv_write(QIODevice& dev, fb::Cursor& cur, const std::vector<int>& order = {}, const CsvGoOn& go_on = {});
// The same for a dataset's statement, run again on a cursor of its own (the dataset's rows are not read).
bool csv_write(QIODevice& dev, const ClientDataSet& ds, const std::vector<int>& order = {});

// The SQL result to a file: 0 done (also when there was nothing to export), -1 not written completely,
// -2 the file could not be created, -3 cancelled. The dataset's statement runs again on a cursor of
// its own. The file is replaced only by a complete export.
int csv_export(const std::string& file, const ClientDataSet& ds, const std::vector<int>& order = {},
    const CsvGoOn& go_on = {});
// Whether rows may be imported into a table of this name (upper case, as the statements name it): a
// table of the database's own, not a view, a system or a monitoring table.
bool csv_user_table(fb::Query& rd, const std::string& name);
// Replaces a table's rows with a file's: 0 done (also when the user declined), -2 the file could not be
// opened. rd reads (the TBMNG lookup, the column count), wr writes.
int csv_import(fb::Query& rd, fb::Query& wr, const std::string& file);
// The same on an open device.
int csv_import(fb::Query& rd, fb::Query& wr, QIODevice& dev);
