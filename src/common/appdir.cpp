/*
 * Resolves the program folder under a mutex: a non-empty override wins, otherwise each call reads
 * the executable's link afresh.
 */
#include "common/appdir.h"

#include <filesystem>
#include <mutex>

namespace {
std::mutex mtx;
std::string override_dir;
}

std::string prog_dir()
{
    std::lock_guard<std::mutex> lk(mtx);
    if (!override_dir.empty())
        return override_dir;
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // An unreadable link falls back to the current folder, giving "./".
    std::string d = ec ? std::string(".") : exe.parent_path().string();
    if (d.empty() || d.back() != '/')
        d += '/';
    return d;
}

void set_prog_dir(const std::string& dir)
{
    std::lock_guard<std::mutex> lk(mtx);
    override_dir = dir;
    if (!override_dir.empty() && override_dir.back() != '/')
        override_dir += '/';
}
