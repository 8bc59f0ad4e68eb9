#pragma once
// A stand-in engine folder whose bin/gbak records how it was started (its own argument list, read
// back from /proc, and its user and password environment) and then runs the real gbak, or
// misbehaves as asked. Tests point fb_inst_dir, or the gbak path, at it.
#include <string>
#include <vector>

enum class GbakMode {
    pass, // the real gbak
    ok, // exits 0 at once without doing anything
    slow, // waits 0.5 s, then the real gbak
    droprep, // a replace (-REP) removes the database and fails; other runs are real
};

// The real gbak on this machine; empty when none is installed.
std::string real_gbak();

class GbakWrap {
public:
    GbakWrap(const std::string& dir, GbakMode mode); // makes dir/bin/gbak
    std::string inst_dir() const { return dir_ + "/"; } // ends in '/', like fb_inst_dir
    std::string path() const { return dir_ + "/bin/gbak"; }

    struct Run {
        std::vector<std::string> argv; // argv[0] is the shell, argv[1] the script, then gbak's arguments
        std::string user, password, firebird;
    };
    std::vector<Run> runs() const; // every start so far, in order

private:
    std::string dir_;
};
