/*
 * Appends a timestamped line to a file named after the current day. The file is opened and closed
 * within the call, so no handle is kept and a new day switches files by itself.
 */
#include "common/log.h"

#include "common/appdir.h"
#include "common/clock.h"

#include <cstdio>
#include <sys/stat.h>

std::string log_file_path(const std::string& base, int y, int m, int d)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "Log/%04d/%02d%02d.LOG", y, m, d);
    return base + buf;
}

void write_log(const std::string& text)
{
    // One reading of the clock gives the folder, the file name and the stamp, so they cannot
    // disagree around midnight.
    QDateTime now = now_local();
    QDate dt = now.date();
    char year[16];
    std::snprintf(year, sizeof year, "%04d", dt.year());
    std::string dir = prog_dir() + "Log/" + year;
    struct stat st;
    if (stat(dir.c_str(), &st) != 0)
        mkdir(dir.c_str(), 0755); // one level only: a missing Log folder makes this fail
    std::string path = log_file_path(prog_dir(), dt.year(), dt.month(), dt.day());
    FILE* f = std::fopen(path.c_str(), "a+b");
    if (!f)
        return;
    std::string line = now.toString("yyyy/MM/dd HH:mm:ss ").toStdString() + text + "\r\n";
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
}
