#include "platform/jvini.h"

#include "common/inifile.h"

#include <mutex>
#include <sys/stat.h>

namespace {
std::mutex ini_mtx;

void protect(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && (st.st_mode & 077) != 0)
        ::chmod(path.c_str(), st.st_mode & 0700);
}
}

std::optional<std::string> jvini_get(const std::string& path, const std::string& section, const std::string& key)
{
    std::lock_guard<std::mutex> lk(ini_mtx);
    return TIniFile(path).read(section, key);
}

bool jvini_set(const std::string& path, const std::string& section, const std::string& key, const std::string& value)
{
    // A line break would add lines of its own.
    if (value.find_first_of("\r\n") != std::string::npos)
        return false;
    std::lock_guard<std::mutex> lk(ini_mtx);
    try {
        protect(path); // before the new text lands: the saved file keeps this mode
        TIniFile ini(path);
        ini.write_string(section, key, value);
        ini.save();
    } catch (const TIniError&) {
        return false;
    }
    protect(path);
    return true;
}

void jvini_protect(const std::string& path)
{
    std::lock_guard<std::mutex> lk(ini_mtx);
    protect(path);
}
