/*
 * Reads and writes SQL text files and keeps a ring of them as the history. The ring's size and
 * newest slot live in the settings, while the position being shown lives in the object. record()
 * advances the counter and then writes that slot; back() and forward() turn a position into a slot
 * with file_no() and load it.
 */
#include "screens/sqlhistory.h"

#include "common/helpers.h"
#include "common/settings.h"
#include "common/textconv.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace {
std::string why(const QString& path, const QString& reason)
{
    return (path + "\n" + reason).toStdString();
}
}

QString read_sql_file(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw sql_file_error(why(path, f.errorString()));
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw sql_file_error(why(path, f.errorString()));
    // Stateless makes a sequence cut off at the end of the file an error, which leads to the CP932
    // reading, instead of being held back for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = QString::fromStdString(cp932_to_utf8(std::string_view(bytes.constData(), (size_t)bytes.size())));
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.replace("\r\n", "\n");
    // One line end only, so blank last lines survive: "a\n\n" gives "a\n".
    if (text.endsWith('\n'))
        text.chop(1);
    return text;
}

void write_sql_file(const QString& path, const QString& text)
{
    QByteArray out;
    // "a\nb" becomes "a\r\nb\r\n". Splitting an empty text still gives one empty piece, which
    // would write a lone CR LF.
    for (const QString& line : text.split('\n'))
        out += line.toUtf8() + "\r\n";
    if (text.isEmpty())
        out.clear(); // an empty memo is an empty file
    QSaveFile f(path);
    // Without the fallback, a folder that refuses the temporary file makes open() fail instead of
    // having the old file overwritten in place.
    f.setDirectWriteFallback(false);
    if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size() || !f.commit())
        throw sql_file_error(why(path, f.errorString()));
}

QString history_path(const std::string& app_dir, int n)
{
    return QString::fromStdString(app_dir + "SQL/History/SQL" + zero_pad(n, 2) + ".SQL");
}

TSqlHistory::TSqlHistory(std::string app_dir)
    : app_dir_(std::move(app_dir))
{
}

int TSqlHistory::file_no(int cnt, int pos, int num)
{
    // With num 5 and cnt 2, position 1 gives 2, position 2 gives 1, and position 3 gives 0, which
    // wraps to 5. While cnt and pos are within 1..num, one addition is enough.
    int n = cnt + 1 - pos;
    if (n <= 0)
        n += num;
    return n;
}

void TSqlHistory::record(const QString& text)
{
    int cnt = 0;
    bool on = false;
    settings_edit([&](TSettings& s) {
        if (s.history_num <= 0)
            return;
        on = true;
        // Testing with > also brings the counter back to 1 when the ring was made smaller than the
        // stored count.
        if (++s.history_cnt > s.history_num)
            s.history_cnt = 1;
        cnt = s.history_cnt;
    });
    if (!on)
        return;
    pos_ = 0;
    write_sql_file(history_path(app_dir_, cnt), text);
}

std::optional<QString> TSqlHistory::load(int n)
{
    QString path = history_path(app_dir_, n);
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    return read_sql_file(path);
}

std::optional<QString> TSqlHistory::back()
{
    TSettings s = settings_snapshot();
    // Stops at the oldest slot; going on would wrap round to the newest file again.
    if (pos_ >= s.history_num)
        return std::nullopt;
    int pos = pos_ + 1;
    std::optional<QString> text = load(file_no(s.history_cnt, pos, s.history_num));
    // The position moves only after a successful load, so a missing or unreadable file leaves it
    // where it was.
    if (text)
        pos_ = pos;
    return text;
}

std::optional<QString> TSqlHistory::forward()
{
    if (pos_ <= 1) {
        pos_ = 0;
        return QString();
    }
    TSettings s = settings_snapshot();
    --pos_; // moves even when the file is missing
    return load(file_no(s.history_cnt, pos_, s.history_num));
}
