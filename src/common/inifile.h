#pragma once
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A failed read or write of a settings file.
class TIniError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A Windows-style INI file kept as its lines, so that everything this program does not
// write (comments, unknown keys, blank lines) survives a write unchanged.
// Rules: section and key names match case-insensitively (first match wins); the value is
// the text after the first '=', trimmed of blanks and tabs, with one pair of surrounding
// quotes removed; lines starting with ';' are comments; LF ends a line and every CR before it
// is dropped (CR LF, LF and CR CR LF are all read).
// Not QSettings: that reads comma lists as string lists and treats ';' and '\' specially.
class TIniFile {
public:
    // Reads the file when it exists; an absent file is an empty one. Throws TIniError when the
    // name is taken by something that is not a regular file (a folder, a FIFO) or cannot be read.
    explicit TIniFile(std::string path);

    const std::string& path() const { return path_; }
    bool exists() const { return exists_; }

    // The value, or nothing when the section or the key is absent.
    std::optional<std::string> read(std::string_view section, std::string_view key) const;
    std::string read_string(std::string_view section, std::string_view key, std::string_view dflt) const;

    // Replaces the key's line in place, or appends the key to its section, or appends the
    // section. Only in memory until save().
    void write_string(std::string_view section, std::string_view key, std::string_view value);

    // Writes every line atomically (UTF-8, CR LF). A new file is created with mode 0600,
    // an existing one keeps its mode. Throws TIniError.
    void save() const;

    // The file's text as save() would write it.
    std::string text() const;

private:
    struct Line {
        std::string raw;  // without its line end
        enum Kind { other, section, pair } kind = other;
        std::string name; // section name or key, trimmed
    };
    // Index of the section's header line, or -1.
    int find_section(std::string_view section) const;
    // Index of the key's line inside the section starting at sec, or -1.
    int find_key(int sec, std::string_view key) const;
    static Line parse(std::string raw);

    std::string path_;
    bool exists_ = false;
    bool bom_ = false;
    std::vector<Line> lines_;
};

// Whole-text decimal integer ([+-]?[0-9]+ after trimming, within int range), else 0.
int ini_to_int(std::string_view s);
