/*
 * Holds an INI file in memory as its raw lines, each marked as a section, a pair or neither, so
 * comments, blank lines and order survive a rewrite. The constructor reads the file once and parse
 * marks each line. Lookups find the section first and then the key below it, ignoring ASCII case.
 * write_string changes only the lines in memory; nothing reaches the disk until save. File errors
 * are thrown as TIniError.
 */
#include "common/inifile.h"

#include <QFileDevice>
#include <QSaveFile>
#include <QString>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char bom_bytes[] = "\xEF\xBB\xBF";

// The result is a view into s, so the text behind it must outlive it.
std::string_view trim(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t'))
        --e;
    return s.substr(b, e - b);
}

// Only ASCII letters are folded; the bytes of other characters must match exactly.
bool iequal(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = char(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = char(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

TIniFile::TIniFile(std::string path) : path_(std::move(path))
{
    // Opened without blocking and checked before reading: a FIFO or a folder under the file's name
    // must not stop the program.
    int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // A file that is not there is no error: the object starts with no lines, and exists_ stays
        // false for save.
        if (errno == ENOENT || errno == ENOTDIR)
            return;
        throw TIniError("cannot read " + path_ + ": " + std::strerror(errno));
    }
    struct stat st;
    // Checks the descriptor already open, not the path again, so the file tested is the one read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw TIniError("cannot read " + path_ + ": not a regular file");
    }
    std::string all;
    char buf[1 << 14];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Saved first because close may change errno.
            int err = errno;
            ::close(fd);
            throw TIniError("cannot read " + path_ + ": " + std::strerror(err));
        }
        if (n == 0)
            break;
        all.append(buf, size_t(n));
    }
    ::close(fd);
    exists_ = true;
    size_t pos = 0;
    // Left in the text, the mark would stick to the first line and hide its '[' from parse. text()
    // puts it back.
    if (all.compare(0, 3, bom_bytes) == 0) {
        bom_ = true;
        pos = 3;
    }
    while (pos < all.size()) {
        size_t nl = all.find('\n', pos);
        size_t end = nl == std::string::npos ? all.size() : nl;
        std::string raw = all.substr(pos, end - pos);
        // every CR before the line end: a file passed through a converter that doubled them
        while (!raw.empty() && raw.back() == '\r')
            raw.pop_back();
        lines_.push_back(parse(std::move(raw)));
        // A final line without LF is kept, and a final LF adds no empty line: "a\nb\n" gives two
        // lines.
        pos = nl == std::string::npos ? all.size() : nl + 1;
    }
}

TIniFile::Line TIniFile::parse(std::string raw)
{
    Line ln;
    std::string_view t = trim(raw);
    if (!t.empty() && t[0] == '[') {
        size_t close = t.find(']');
        ln.kind = Line::section;
        // "[ Main ] x" has its ']' at 7, so the six characters from 1 are trimmed to "Main".
        // Without a ']' the rest of the line is the name.
        ln.name = std::string(trim(t.substr(1, close == std::string_view::npos ? t.npos : close - 1)));
    } else if (!t.empty() && t[0] != ';') {
        size_t eq = t.find('=');
        if (eq != std::string_view::npos) {
            std::string_view k = trim(t.substr(0, eq));
            if (!k.empty()) {
                ln.kind = Line::pair;
                ln.name = std::string(k);
            }
        }
    }
    // t points into raw, so raw may be moved only after the last use of t.
    ln.raw = std::move(raw);
    return ln;
}

int TIniFile::find_section(std::string_view section) const
{
    // Of several sections with the same name, the first one wins.
    for (size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].kind == Line::section && iequal(lines_[i].name, section))
            return int(i);
    return -1;
}

int TIniFile::find_key(int sec, std::string_view key) const
{
    // Ends at the next section line, so an equal key in another section is not found.
    for (size_t i = size_t(sec) + 1; i < lines_.size() && lines_[i].kind != Line::section; ++i)
        if (lines_[i].kind == Line::pair && iequal(lines_[i].name, key))
            return int(i);
    return -1;
}

std::optional<std::string> TIniFile::read(std::string_view section, std::string_view key) const
{
    int sec = find_section(section);
    if (sec < 0)
        return std::nullopt;
    int k = find_key(sec, key);
    if (k < 0)
        return std::nullopt;
    const std::string& raw = lines_[size_t(k)].raw;
    // Splits at the first '=', which parse made sure of for a pair; "a=b=c" gives "b=c".
    std::string_view v = trim(std::string_view(raw).substr(raw.find('=') + 1));
    // The size test keeps a lone quote from counting as both ends. Only one pair is removed, and
    // blanks inside it stay.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return std::string(v);
}

std::string TIniFile::read_string(std::string_view section, std::string_view key, std::string_view dflt) const
{
    auto v = read(section, key);
    // The default stands in for a missing key only; a key with nothing after '=' gives empty text.
    return v ? *v : std::string(dflt);
}

void TIniFile::write_string(std::string_view section, std::string_view key, std::string_view value)
{
    // A line break would let a value add lines of its own to the file.
    if (value.find_first_of("\r\n") != std::string_view::npos)
        throw TIniError("the value of [" + std::string(section) + "] " + std::string(key) +
                        " holds a line break");
    Line ln = parse(std::string(key) + "=" + std::string(value));
    int sec = find_section(section);
    if (sec < 0) {
        lines_.push_back(parse("[" + std::string(section) + "]"));
        lines_.push_back(std::move(ln));
        return;
    }
    int k = find_key(sec, key);
    if (k >= 0) {
        // The whole line is replaced, including any blanks or quotes it had around the value.
        lines_[size_t(k)] = std::move(ln);
        return;
    }
    // After the section's last key, so comments and blank lines before the next section
    // stay with that section.
    size_t at = size_t(sec) + 1;
    // With the section at 0, pairs at 1 and 3 and a blank line at 4, at ends as 4. A section
    // without pairs gets the key right below its header.
    for (size_t i = at; i < lines_.size() && lines_[i].kind != Line::section; ++i)
        if (lines_[i].kind == Line::pair)
            at = i + 1;
    lines_.insert(lines_.begin() + long(at), std::move(ln));
}

std::string TIniFile::text() const
{
    std::string out;
    if (bom_)
        out += bom_bytes;
    for (const Line& ln : lines_) {
        out += ln.raw;
        // Each line gets CRLF, whatever ending it was read with.
        out += "\r\n";
    }
    return out;
}

void TIniFile::save() const
{
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed
    // write leaves the old file as it was.
    QSaveFile f(QString::fromStdString(path_));
    if (!f.open(QIODevice::WriteOnly))
        throw TIniError("cannot write " + path_ + ": " + f.errorString().toStdString());
    if (!exists_)
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    std::string t = text();
    if (f.write(t.data(), qint64(t.size())) != qint64(t.size()) || !f.commit())
        throw TIniError("cannot write " + path_ + ": " + f.errorString().toStdString());
}

int ini_to_int(std::string_view s)
{
    s = trim(s);
    // from_chars takes a '-' but no '+', so the plus is removed here; the second test keeps "+-5"
    // from being read as -5.
    if (!s.empty() && s[0] == '+') {
        s.remove_prefix(1);
        if (!s.empty() && s[0] == '-')
            return 0;
    }
    int v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The number must fill the whole text: "12a", empty text and values beyond int all give 0,
    // which a caller cannot tell from a real 0.
    if (ec != std::errc() || p != s.data() + s.size())
        return 0;
    return v;
}
