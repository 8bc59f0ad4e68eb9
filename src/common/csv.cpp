#include "common/csv.h"

#include "common/clientdataset.h"
#include "common/fbcursor.h"
#include "common/fbstmt.h"
#include "common/helpers.h"
#include "common/msgbox.h"
#include "common/sqlexec.h"
#include "common/textconv.h"

#include <QFile>
#include <QIODevice>
#include <QSaveFile>

namespace {

const size_t chunk_size = 1 << 16;

// Checks UTF-8 from the start of s. False at the first malformed sequence; otherwise *done is where a
// sequence cut off by the end of s begins (s.size() when none is).
bool utf8_scan(std::string_view s, size_t* done)
{
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = (unsigned char)s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t n;
        unsigned char lo = 0x80, hi = 0xBF; // range of the second byte
        if (c >= 0xC2 && c <= 0xDF)
            n = 2;
        else if (c >= 0xE0 && c <= 0xEF) {
            n = 3;
            if (c == 0xE0)
                lo = 0xA0; // overlong
            if (c == 0xED)
                hi = 0x9F; // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 4;
            if (c == 0xF0)
                lo = 0x90;
            if (c == 0xF4)
                hi = 0x8F; // past U+10FFFF
        } else
            return false;
        for (size_t k = 1; k < n; ++k) {
            if (i + k >= s.size()) {
                *done = i;
                return true;
            }
            unsigned char t = (unsigned char)s[i + k];
            if (k == 1 ? (t < lo || t > hi) : (t & 0xC0) != 0x80)
                return false;
        }
        i += n;
    }
    *done = s.size();
    return true;
}

// s without its last character (its last byte when that byte ends no well-formed sequence).
std::string_view utf8_drop_last(std::string_view s)
{
    if (s.empty())
        return s;
    size_t i = s.size() - 1;
    while (i > 0 && s.size() - i < 4 && ((unsigned char)s[i] & 0xC0) == 0x80)
        --i;
    size_t done = 0;
    if (i == s.size() - 1 || !utf8_scan(s.substr(i), &done) || done != s.size() - i)
        i = s.size() - 1;
    return s.substr(0, i);
}

bool cp932_lead(unsigned char c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

std::string quoted(std::string_view v, bool double_quotes)
{
    std::string r = "\"";
    for (char c : v) {
        if (double_quotes && c == '"')
            r += '"';
        r += c;
    }
    return r + "\"";
}

} // namespace

std::vector<fb::Value> csv_values(std::string_view line, size_t max_values, const CsvOptions& o)
{
    std::vector<fb::Value> out;
    std::string_view rest = line;
    while (!rest.empty() && out.size() < max_values) {
        size_t len = rest.find(o.separator);
        if (len == std::string_view::npos)
            len = rest.size();
        const bool q = rest[0] == o.quote;
        if (q) {
            // A quoted value: a doubled quote stays inside, a quote before a separator ends it.
            size_t i = 1;
            while (i < rest.size()) {
                if (rest[i] == o.quote && i + 1 < rest.size()) {
                    if (rest[i + 1] == o.quote) {
                        i += 2;
                        continue;
                    }
                    if (rest[i + 1] == o.separator) {
                        ++i;
                        break;
                    }
                }
                ++i;
            }
            len = i;
        }
        std::string_view taken = rest.substr(0, len);
        rest.remove_prefix(std::min(len + 1, rest.size()));
        if (q) {
            taken.remove_prefix(1);
            if (!taken.empty() && taken.back() == o.quote)
                taken.remove_suffix(1);
            else
                taken = utf8_drop_last(taken); // no closing quote: never half a character
        }
        std::string v;
        v.reserve(taken.size());
        for (size_t i = 0; i < taken.size(); ++i) {
            v += taken[i];
            if (taken[i] == o.quote && i + 1 < taken.size() && taken[i + 1] == o.quote)
                ++i;
        }
        out.push_back(v.empty() ? fb::Value() : fb::Value(std::move(v)));
    }
    return out;
}

std::string csv_table_name(std::string_view line, const CsvOptions& o)
{
    return std::string(line.substr(0, std::min(line.find(o.separator), line.size())));
}

std::string csv_upper_name(std::string_view name)
{
    std::string r(name);
    for (char& c : r)
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 'a' + 'A');
    return r;
}

std::string csv_quote_ident(std::string_view name)
{
    std::string r = "\"";
    for (char c : csv_upper_name(name)) {
        if (c == '"')
            r += '"';
        r += c;
    }
    return r + "\"";
}

std::string csv_insert_sql(const std::string& ident, const std::vector<fb::Value>& values, size_t column_count)
{
    if (values.empty())
        return std::string();
    std::string s = "INSERT INTO " + ident + " VALUES (";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            s += ',';
        s += fb::sql_literal(values[i]);
    }
    for (size_t i = values.size(); i < column_count; ++i)
        s += ",NULL";
    return s + ")";
}

bool csv_is_utf8(std::string_view bytes)
{
    size_t done = 0;
    return utf8_scan(bytes, &done) && done == bytes.size();
}

CsvLineReader::CsvLineReader(QIODevice& dev, Enc enc, const CsvOptions& o)
    : dev_(dev)
    , enc_(enc)
    , o_(o)
{
}

bool CsvLineReader::fill()
{
    if (eof_)
        return false;
    buf_.erase(0, pos_);
    pos_ = 0;
    size_t have = buf_.size();
    buf_.resize(have + chunk_size);
    qint64 got = dev_.read(buf_.data() + have, (qint64)chunk_size);
    if (got <= 0) {
        buf_.resize(have);
        eof_ = true;
        return false;
    }
    buf_.resize(have + (size_t)got);
    return true;
}

bool CsvLineReader::next(std::string& line)
{
    const size_t max = o_.max_line > 0 ? o_.max_line : 1;
    size_t n = 0;
    for (size_t scanned = 0;;) {
        size_t avail = buf_.size() - pos_;
        size_t lim = std::min(avail, max);
        size_t lf = buf_.find('\n', pos_ + scanned);
        if (lf != std::string::npos && lf < pos_ + lim) {
            n = lf - pos_ + 1;
            break;
        }
        if (avail > max || (avail == max && eof_)) {
            n = max;
            // A piece cut before its line end ends on a whole character.
            size_t cut = n;
            if (enc_ == Enc::Utf8) {
                while (cut > 0 && n - cut < 3 && pos_ + cut < buf_.size()
                    && ((unsigned char)buf_[pos_ + cut] & 0xC0) == 0x80)
                    --cut;
            } else {
                size_t i = 0;
                while (i < n)
                    i += cp932_lead((unsigned char)buf_[pos_ + i]) ? 2 : 1;
                if (i > n)
                    cut = n - 1;
            }
            if (cut > 0)
                n = cut;
            break;
        }
        scanned = avail;
        if (!fill()) {
            n = buf_.size() - pos_;
            if (n == 0)
                return false;
            break;
        }
    }
    std::string piece = buf_.substr(pos_, n);
    pos_ += n;
    line_no_ = lf_seen_ + 1;
    if (piece.back() == '\n')
        ++lf_seen_;
    chomp_crlf(piece);
    line = enc_ == Enc::Cp932 ? cp932_to_utf8(piece) : std::move(piece);
    return true;
}

CsvLineReader::Enc csv_detect(QIODevice& dev)
{
    dev.seek(0);
    std::string carry;
    bool ok = true;
    for (;;) {
        QByteArray b = dev.read((qint64)chunk_size);
        if (b.isEmpty())
            break;
        carry.append(b.constData(), (size_t)b.size());
        size_t done = 0;
        if (!utf8_scan(carry, &done)) {
            ok = false;
            break;
        }
        carry.erase(0, done);
    }
    if (!carry.empty())
        ok = false; // the file ends inside a character
    dev.seek(0);
    if (!ok)
        return CsvLineReader::Enc::Cp932;
    if (dev.peek(3) == QByteArray("\xEF\xBB\xBF", 3))
        dev.seek(3);
    return CsvLineReader::Enc::Utf8;
}

std::string csv_header_line(const std::vector<fb::Column>& cols, const std::vector<int>& order)
{
    std::vector<int> idx = order;
    if (idx.empty())
        for (size_t i = 0; i < cols.size(); ++i)
            idx.push_back((int)i);
    std::string s;
    for (size_t k = 0; k < idx.size(); ++k) {
        if (idx[k] < 0 || idx[k] >= (int)cols.size())
            continue;
        if (!s.empty())
            s += ',';
        s += quoted(cols[idx[k]].name, false);
    }
    return s + "\r\n";
}

std::string csv_header_line(const ClientDataSet& ds, const std::vector<int>& order)
{
    return csv_header_line(ds.columns(), order);
}

std::string csv_record_line(const fb::Row& row)
{
    std::string s;
    for (size_t i = 0; i < row.size(); ++i) {
        if (i > 0)
            s += ',';
        s += row[i] ? quoted(*row[i], true) : std::string("\"\"");
    }
    return s + "\r\n";
}

namespace {

// Rows one export step reads: the memory stays flat whatever the size of the result.
constexpr size_t export_step = 1000;


bool put(QIODevice& dev, const std::string& bytes)
{
    return dev.write(bytes.data(), (qint64)bytes.size()) == (qint64)bytes.size();
}

// One step of records as lines, read under cs_db; false after a database error (shown).
bool read_step(fb::Cursor& cur, std::string& lines)
{
    return fetch_cursor(cur, export_step, [&](const fb::Row& r) { lines += csv_record_line(r); });
}

enum class Written { Done, Failed, Cancelled };

// Writes pending, then every further step of cur.
Written write_rest(QIODevice& dev, fb::Cursor& cur, std::string pending, const CsvGoOn& go_on)
{
    for (;;) {
        if (!pending.empty() && !put(dev, pending))
            return Written::Failed;
        pending.clear();
        if (!cur.active())
            return cur.complete() ? Written::Done : Written::Failed; // ended by the connection's end
        if (go_on && !go_on())
            return Written::Cancelled;
        if (!read_step(cur, pending))
            return Written::Failed;
    }
}

// The header, then pending and every further step of cur.
Written write_all(QIODevice& dev, fb::Cursor& cur, std::string pending, const std::vector<int>& order,
    const CsvGoOn& go_on)
{
    return put(dev, csv_header_line(cur.columns(), order)) ? write_rest(dev, cur, std::move(pending), go_on)
                                                            : Written::Failed;
}

} // namespace

bool csv_write(QIODevice& dev, fb::Cursor& cur, const std::vector<int>& order, const CsvGoOn& go_on)
{
    return write_all(dev, cur, {}, order, go_on) == Written::Done;
}

bool csv_write(QIODevice& dev, const ClientDataSet& ds, const std::vector<int>& order)
{
    fb::Cursor cur(ds.connection());
    return open_cursor(cur, ds.command_text()) && csv_write(dev, cur, order);
}

int csv_export(const std::string& file, const ClientDataSet& ds, const std::vector<int>& order, const CsvGoOn& go_on)
{
    const char* const nothing = "エクスポートするデータがありません。";
    if (!ds.active() || ds.row_count() == 0) {
        msg_box(nothing);
        return 0;
    }
    // The grid holds only what it has shown: the statement is read again, from its first row.
    fb::Cursor cur(ds.connection());
    if (!open_cursor(cur, ds.command_text()))
        return -1;
    std::string first; // every record line ends in CR LF, so no rows leave it empty
    if (!read_step(cur, first))
        return -1;
    if (first.empty()) {
        msg_box(nothing); // deleted since the grid showed them
        return 0;
    }
    QSaveFile f(QString::fromStdString(file));
    if (!f.open(QIODevice::WriteOnly)) {
        msg_box("ファイルオープンに失敗しました！[" + file + "]");
        return -2;
    }
    // A failed or cancelled export leaves the old file as it was, so one message says it all.
    Written w = write_all(f, cur, std::move(first), order, go_on);
    if (w == Written::Cancelled) {
        f.cancelWriting();
        return -3;
    }
    if (w != Written::Done)
        f.cancelWriting();
    if (w != Written::Done || !f.commit()) {
        msg_box("ファイル書き込みに失敗しました！[" + file + "]");
        return -1;
    }
    return 0;
}

int csv_import(fb::Query& rd, fb::Query& wr, const std::string& file)
{
    QFile f(QString::fromStdString(file));
    if (!f.open(QIODevice::ReadOnly)) {
        msg_box("ファイルオープンに失敗しました！[" + file + "]");
        return -2;
    }
    return csv_import(rd, wr, f);
}

namespace {
void nul_line_box(size_t line_no)
{
    msg_box("NUL文字を含む行は取り込めません。(" + std::to_string(line_no) + "行目)");
}
} // namespace

int csv_import(fb::Query& rd, fb::Query& wr, QIODevice& dev)
{
    CsvLineReader lines(dev, csv_detect(dev));
    std::string first;
    lines.next(first);
    const std::string name = csv_table_name(first);
    // The engine would read the name only up to its NUL.
    if (name.find('\0') != std::string::npos) {
        nul_line_box(lines.line_no());
        return 0;
    }

    bool listed = open_sql(rd, "SELECT * FROM TBMNG WHERE TBNM=" + sql_str(name)) && !rd.eof();
    rd.close();
    if (!listed
        && msg_box("インポート先テーブル[" + name
               + "]は、テーブル管理データに存在しません。\n強制的にインポートを開始しますか？")
            != 1)
        return 0;

    // The name from the file enters the statements only as a quoted identifier.
    const std::string ident = csv_quote_ident(name);
    const std::string upper = csv_upper_name(name);
    if (!csv_user_table(rd, upper)) {
        msg_box("このテーブルには取り込めません。\n" + upper);
        return 0;
    }
    exec_sql(wr, "DELETE FROM " + ident);
    // The column count from the statement's description: nothing is fetched.
    size_t cols = 0;
    {
        fb::Cursor cur(rd.connection());
        std::vector<fb::Column> described;
        if (describe_cursor(cur, "SELECT * FROM " + ident, described))
            cols = described.size();
    }
    std::string line;
    while (lines.next(line)) {
        // The engine reads a statement up to its first NUL.
        if (line.find('\0') != std::string::npos) {
            nul_line_box(lines.line_no());
            continue;
        }
        std::string sql = csv_insert_sql(ident, csv_values(line, cols), cols);
        if (!sql.empty())
            exec_sql(wr, sql);
    }
    return 0;
}

bool csv_user_table(fb::Query& rd, const std::string& name)
{
    // A DELETE on a monitoring table ends other sessions; views and system tables are no place for rows.
    bool ok = open_sql(rd,
                  "SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME=" + sql_str(name)
                      + " AND COALESCE(RDB$SYSTEM_FLAG,0)=0 AND RDB$VIEW_BLR IS NULL")
        && !rd.eof();
    rd.close();
    return ok;
}
