#pragma once
#include "common/appdir.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// The feed folder does not exist: the control counts as not installed.
class jvlink_missing : public std::runtime_error {
public:
    explicit jvlink_missing(const std::string& dir);
    const std::string& dir() const { return dir_; }

private:
    std::string dir_;
};

// Results besides 0 (done, opened) and -1 (nothing to fetch; from JVRead the end of one file).
namespace jvrc {
constexpr int bad_sid = -11; // JVInit: id not 1..64 printable ASCII bytes
constexpr int bad_spec = -21; // data spec empty, not whole 4-character items, or not [0-9A-Z]
constexpr int bad_fromdate = -22; // from-date not 14 digits
constexpr int bad_option = -23; // option not 1..3
constexpr int bad_key = -24; // real-time key not "YYYYMMDD" or "YYYYMMDD" + 4
constexpr int not_init = -31; // JVInit not called (or failed)
constexpr int already_open = -32; // a request is open
constexpr int not_open = -33; // JVStatus, JVRead, JVSkip with no request open
constexpr int no_service_key = -41; // open with no service key set
constexpr int bad_service_key = -42; // JVSetUIProperties: key with control characters or too long
constexpr int read_failed = -51; // the downloaded copy is missing or unreadable
constexpr int download_failed = -52; // a copy into cache/ failed (JVStatus, JVRead)
constexpr int not_downloaded = -53; // JVRead of a file whose download has not finished
constexpr int ui_cancelled = -61; // JVSetUIProperties: the dialog was cancelled
constexpr int no_ui = -62; // JVSetUIProperties: no dialog installed
constexpr int ini_write_failed = -63; // JVSetUIProperties: jvlink.ini could not be written
}

// The provider's control, served from the feed folder (layout in platform/jvfeed.h). Each instance has
// its own request state behind its own lock, so the update thread calls it directly while the UI
// thread reads the version or opens the settings dialog. Records are raw CP932 bytes.
class TJVLink {
public:
    // Faults for tests. Set through set_faults() or read at construction from jvlink.ini [Test]:
    // InitResult (all instances), InitResult<N> (the N-th instance created), OpenResult, RTOpenResult,
    // StatusResult, CloseResult, ReadErrorAfter, ReadErrorCode, DownloadMsPerFile, Journal (0/1),
    // HoldOption, HoldAtFile, HoldAfterRecords, HoldAtClose (0/1), HoldMarker, HoldMaxMs.
    // A hold stops the caller at a chosen point of a request while the marker file exists, so a test
    // can act at that point however slow the machine is.
    struct Hold {
        int option = 0; // requests of this JVOpen option (0: no hold); only the first point reached holds
        int at_file = 0; // in this file of the request (1 the first, -1 the last) once its first record is out
        long after_records = -1; // or before the next record once this many records are out
        bool at_close = false; // or in JVClose of the request, after it closed
        std::string marker; // held while this file exists
        int max_ms = 120000; // then it gives up, so a forgotten marker never keeps a program from quitting
    };
    struct Faults {
        std::optional<int> init_result; // JVInit gives this (a non-zero value leaves it uninitialised)
        std::optional<int> open_result; // JVOpen gives this after the state checks, opening nothing
        std::optional<int> rtopen_result; // likewise JVRTOpen
        std::map<std::string, int> rtopen_results; // JVRTOpen of one request, "spec key", gives this
        std::optional<int> status_result; // JVStatus gives this while a request is open
        std::optional<int> close_result; // JVClose gives this (it still closes)
        int read_error_after = -1; // after this many records of a request, JVRead fails (-1 off)
        int read_error_code = jvrc::read_failed;
        int download_ms_per_file = 0; // 0: JVOpen copies at once; else one file per interval
        bool journal = false; // one line per call in <feed>/calls.log
        Hold hold; // its lines go into calls.log whatever journal says
    };
    // Shows the service-key dialog (installed by the shell; the platform has no widgets). Gets the
    // current key, returns the new one or nothing when cancelled.
    using ui_hook = std::function<std::optional<std::string>(const std::string& current_key)>;

    // The feed folder is QMARK_JVLINK_DIR when set, else app_dir + "JVLink/". Throws jvlink_missing
    // when it is not a folder.
    explicit TJVLink(const std::string& app_dir = prog_dir());
    ~TJVLink();
    TJVLink(const TJVLink&) = delete;
    TJVLink& operator=(const TJVLink&) = delete;

    static std::string feed_dir_for(const std::string& app_dir);
    const std::string& feed_dir() const { return feed_; }
    int instance_no() const { return inst_; } // 1, 2, 3 ... in creation order

    int JVInit(const std::string& sid);
    int JVSetUIProperties();
    // option 1 reads stored/, 2 week/, 3 setup/ and stored/: the files of the listed specs whose time
    // stamp is later than fromdate, oldest first. The counts are files; downloadcount those not in cache/.
    int JVOpen(const std::string& dataspec, const std::string& fromdate, int option, int& readcount, int& downloadcount,
        std::string& lastfiletimestamp);
    int JVStatus();
    // >0: buff holds one record (CR LF included) of file `filename`, the result and size are its length
    // (the incoming size is no limit); -1: end of `filename`; 0: all read.
    int JVRead(std::string& buff, int& size, std::string& filename);
    int JVSkip(); // ends the current file without its -1
    int JVFiledelete(const std::string& filename); // only a name this instance served; 0 or -1
    int JVRTOpen(const std::string& dataspec, const std::string& key);
    int JVClose(); // always safe; 0 unless a fault says otherwise
    std::string service_key() const; // "" when none is set
    std::string version() const; // four digits, [JVLink] Version or "0100"

    static void set_ui_hook(ui_hook h);
    void set_faults(const Faults& f);
    Faults faults() const;

private:
    struct FeedFile {
        std::string src; // path in the feed
        std::string cache_name; // the name JVRead reports; also the file's name in cache/
        std::string ts;
        bool ready = false; // copied into cache/
    };

    void close_locked();
    void stop_download();
    void download_worker(std::vector<size_t> todo, int ms);
    bool copy_to_cache(const std::string& src, const std::string& cache_name) const;
    bool cached(const FeedFile& f) const;
    void journal(const std::string& line) const;
    bool hold_point_locked(bool closing) const;
    void hold_locked(const std::string& where);
    void hold_in_request_locked();

    std::string feed_;
    std::string cache_;
    int inst_;

    mutable std::mutex api_mtx_; // one call at a time
    mutable std::mutex st_mtx_; // state the download worker shares
    std::condition_variable dl_cv_;
    std::thread dl_thread_;
    bool dl_cancel_ = false;
    int downloaded_ = 0;
    bool dl_failed_ = false;

    Faults faults_;
    bool inited_ = false;
    bool open_ = false;
    std::vector<FeedFile> files_;
    size_t cur_ = 0; // file being read
    bool cur_started_ = false;
    bool cur_loaded_ = false;
    std::string data_; // the current file's bytes
    size_t pos_ = 0;
    long records_ = 0; // records given out in this request
    int last_status_ = 0; // for the journal
    int option_ = 0; // of the open request, or of the one just closed
    bool held_ = false; // a hold point was reached: it holds once per instance
    std::set<std::string> served_;
};
