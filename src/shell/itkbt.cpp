#include "shell/itkbt.h"

#include "common/appstate.h"
#include "common/dm.h"
#include "common/download.h"
#include "common/helpers.h"
#include "common/msgbox.h"
#include "common/site.h"
#include "common/sqlexec.h"
#include "common/textconv.h"
#include "shell/cursor.h"

#include <QDir>
#include <QString>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// One read of a line, as the list has always been read: at most 255 bytes up to and including LF.
constexpr int line_max = 255;

// Up to n bytes from offset `from` (0-based) of the raw line, decoded; empty past the end.
std::string slice(std::string_view line, size_t from, size_t n)
{
    return from < line.size() ? cp932_to_utf8(line.substr(from, n)) : std::string();
}

// The command waits in the database lock with events served, so a second click could start another
// import on the same statement and file.
bool itkbt_busy = false;

} // namespace

int itkbt_load(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        msg_box("ファイルオープンに失敗しました！[" + path + "]");
        return -1;
    }
    exec_sql(dm->sq_tb, "DELETE FROM ITKBT");

    char buf[line_max + 1];
    std::string hdr;
    if (std::fgets(buf, sizeof buf, f)) {
        chomp_crlf(buf);
        hdr = sql_str(cp932_to_utf8(buf));
    } else {
        hdr = "NULL";
    }
    int cnt = 0;
    while (std::fgets(buf, sizeof buf, f)) {
        chomp_crlf(buf);
        const std::string_view line(buf, std::strlen(buf));
        exec_sql(dm->sq_tb,
            "INSERT INTO ITKBT VALUES (" + sql_str(slice(line, 5, 4)) + "," + sql_str(slice(line, 0, 4)) + "," + hdr
                + ",NULL)");
        ++cnt;
    }
    std::fclose(f);
    return cnt;
}

void itkbt_import(const std::string& url)
{
    if (itkbt_busy)
        return;
    itkbt_busy = true;
    struct Release {
        ~Release() { itkbt_busy = false; }
    } release;
    if (msg_box("国際特別競走データをダウンロードして取り込みます。\nよろしいですか？") != 1)
        return;
    cursor_busy();
    struct Cursor {
        ~Cursor() { cursor_default(); }
    } cursor;
    const std::string path = app_dir + "Import/International.csv";
    QDir().mkpath(QString::fromStdString(app_dir + "Import"));
    if (download_file(url, path) != 0)
        return;
    const int cnt = itkbt_load(path);
    if (cnt >= 0)
        msg_box("国際特別競走データ取り込みは終了しました。(" + std::to_string(cnt) + "件)");
}

void itkbt_import()
{
    itkbt_import(site_cfg().url_intl_list);
}
