#include "platform/jvlink.h"

#include "common/clock.h"
#include "platform/jvfeed.h"
#include "platform/jvini.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <tuple>

namespace fs = std::filesystem;

namespace {
std::atomic<int> inst_counter { 0 };
std::mutex hook_mtx;
TJVLink::ui_hook ui_dialog;
std::mutex journal_mtx;

const char* const default_version = "0100";

std::string with_slash(std::string d)
{
    if (d.empty() || d.back() != '/')
        d += '/';
    return d;
}

std::optional<int> to_int(const std::string& s)
{
    size_t i = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
    if (i == s.size() || s.size() - i > 9)
        return std::nullopt;
    for (size_t j = i; j < s.size(); ++j)
        if (s[j] < '0' || s[j] > '9')
            return std::nullopt;
    return std::stoi(s);
}

bool printable(const std::string& s, char lo, size_t max_len)
{
    if (s.size() > max_len)
        return false;
    for (unsigned char c : s)
        if (c < static_cast<unsigned char>(lo) || c > 0x7E)
            return false;
    return true;
}

std::string trim_blanks(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// "<root>-<SPEC>-<TS14>_<tag>" or "rt-<SPEC>-<KEY>": the only names JVFiledelete acts on.
bool is_cache_name(const std::string& n)
{
    size_t d1 = n.find('-');
    if (d1 == std::string::npos || n.size() < d1 + 6 || n[d1 + 5] != '-')
        return false;
    std::string root = n.substr(0, d1), spec = n.substr(d1 + 1, 4), rest = n.substr(d1 + 6);
    if (!jv_is_spec(spec))
        return false;
    if (root == "rt")
        return jv_is_rt_key(rest);
    return (root == "stored" || root == "week" || root == "setup") && jv_is_feed_name(rest);
}

bool read_whole(const std::string& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    std::streamoff n = in.tellg();
    if (n < 0)
        return false;
    out.resize(static_cast<size_t>(n));
    in.seekg(0);
    in.read(out.data(), n);
    return static_cast<bool>(in) || n == 0;
}
}

jvlink_missing::jvlink_missing(const std::string& dir)
    : std::runtime_error("JV-Link feed folder not found: " + dir)
    , dir_(dir)
{
}

std::string TJVLink::feed_dir_for(const std::string& app_dir)
{
    const char* env = std::getenv("QMARK_JVLINK_DIR");
    if (env && *env)
        return with_slash(env);
    return with_slash(app_dir) + "JVLink/";
}

TJVLink::TJVLink(const std::string& app_dir)
    : feed_(feed_dir_for(app_dir))
    , inst_(0)
{
    std::error_code ec;
    if (!fs::is_directory(feed_, ec))
        throw jvlink_missing(feed_);
    fs::path canon = fs::canonical(feed_, ec);
    if (!ec)
        feed_ = with_slash(canon.string());
    cache_ = feed_ + "cache/";
    inst_ = ++inst_counter;

    const std::string ini = feed_ + "jvlink.ini";
    jvini_protect(ini);
    auto get = [&](const std::string& k) -> std::optional<int> {
        auto v = jvini_get(ini, "Test", k);
        return v ? to_int(*v) : std::nullopt;
    };
    faults_.init_result = get("InitResult");
    if (auto v = get("InitResult" + std::to_string(inst_)))
        faults_.init_result = v;
    faults_.open_result = get("OpenResult");
    faults_.rtopen_result = get("RTOpenResult");
    faults_.status_result = get("StatusResult");
    faults_.close_result = get("CloseResult");
    faults_.read_error_after = get("ReadErrorAfter").value_or(-1);
    faults_.read_error_code = get("ReadErrorCode").value_or(jvrc::read_failed);
    faults_.download_ms_per_file = std::max(0, get("DownloadMsPerFile").value_or(0));
    faults_.journal = get("Journal").value_or(0) != 0;
    Hold& h = faults_.hold;
    h.option = get("HoldOption").value_or(0);
    h.at_file = get("HoldAtFile").value_or(0);
    h.after_records = get("HoldAfterRecords").value_or(-1);
    h.at_close = get("HoldAtClose").value_or(0) != 0;
    h.marker = jvini_get(ini, "Test", "HoldMarker").value_or("");
    h.max_ms = std::max(0, get("HoldMaxMs").value_or(h.max_ms));
}

TJVLink::~TJVLink()
{
    std::lock_guard<std::mutex> lk(api_mtx_);
    close_locked();
}

void TJVLink::set_ui_hook(ui_hook h)
{
    std::lock_guard<std::mutex> lk(hook_mtx);
    ui_dialog = std::move(h);
}

void TJVLink::set_faults(const Faults& f)
{
    std::lock_guard<std::mutex> lk(api_mtx_);
    faults_ = f;
    held_ = false;
}

TJVLink::Faults TJVLink::faults() const
{
    std::lock_guard<std::mutex> lk(api_mtx_);
    return faults_;
}

void TJVLink::journal(const std::string& line) const
{
    std::lock_guard<std::mutex> lk(journal_mtx);
    std::ofstream out(feed_ + "calls.log", std::ios::binary | std::ios::app);
    out << now_local().toString("yyyy-MM-ddTHH:mm:ss").toStdString() << " inst=" << inst_ << " " << line << "\n";
}

bool TJVLink::hold_point_locked(bool closing) const
{
    const Hold& h = faults_.hold;
    if (held_ || h.option == 0 || h.option != option_ || h.marker.empty() || !open_)
        return false;
    if (closing)
        return h.at_close;
    if (h.after_records >= 0 && records_ >= h.after_records)
        return true;
    if (h.at_file == 0)
        return false;
    long idx = h.at_file > 0 ? h.at_file - 1 : static_cast<long>(files_.size()) + h.at_file;
    return idx >= 0 && static_cast<size_t>(idx) == cur_ && cur_started_;
}

void TJVLink::hold_in_request_locked()
{
    if (hold_point_locked(false))
        hold_locked("file=" + (cur_ < files_.size() ? files_[cur_].cache_name : std::string()));
}

// Short slices, so the marker's removal is seen at once; the call keeps its lock, as a slow
// download would.
void TJVLink::hold_locked(const std::string& where)
{
    held_ = true;
    const Hold h = faults_.hold;
    journal("Hold opt=" + std::to_string(h.option) + " " + where + " records=" + std::to_string(records_) + " -> held");
    const auto start = std::chrono::steady_clock::now();
    bool released = false;
    long waited = 0;
    for (;;) {
        std::error_code ec;
        released = !fs::exists(h.marker, ec);
        waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        if (released || waited >= h.max_ms)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long>(50, h.max_ms - waited)));
    }
    journal(std::string("Hold -> ") + (released ? "released" : "gave up") + " after " + std::to_string(waited) + " ms");
}

std::string TJVLink::service_key() const
{
    return jvini_get(feed_ + "jvlink.ini", "JVLink", "ServiceKey").value_or("");
}

std::string TJVLink::version() const
{
    auto v = jvini_get(feed_ + "jvlink.ini", "JVLink", "Version");
    if (v && v->size() == 4 && std::all_of(v->begin(), v->end(), [](char c) { return c >= '0' && c <= '9'; }))
        return *v;
    return default_version;
}

int TJVLink::JVInit(const std::string& sid)
{
    std::lock_guard<std::mutex> lk(api_mtx_);
    close_locked();
    int r = faults_.init_result ? *faults_.init_result : (!sid.empty() && printable(sid, 0x20, 64)) ? 0 : jvrc::bad_sid;
    inited_ = r == 0;
    if (faults_.journal)
        journal("JVInit sid=" + sid + " -> " + std::to_string(r));
    return r;
}

int TJVLink::JVSetUIProperties()
{
    bool jr = faults().journal;
    ui_hook h;
    {
        std::lock_guard<std::mutex> lk(hook_mtx);
        h = ui_dialog;
    }
    int r = 0;
    if (!h) {
        r = jvrc::no_ui;
    } else {
        // The dialog runs with no lock held: the update thread goes on reading meanwhile.
        std::optional<std::string> key = h(service_key());
        if (!key)
            r = jvrc::ui_cancelled;
        else if (std::string k = trim_blanks(*key); !printable(k, 0x21, 64))
            r = jvrc::bad_service_key;
        else if (!jvini_set(feed_ + "jvlink.ini", "JVLink", "ServiceKey", k))
            r = jvrc::ini_write_failed;
    }
    if (jr)
        journal(std::string("JVSetUIProperties -> ") + std::to_string(r)
            + " key=" + (service_key().empty() ? "<empty>" : "<set>"));
    return r;
}

bool TJVLink::cached(const FeedFile& f) const
{
    std::error_code e1, e2;
    const fs::path c = cache_ + f.cache_name;
    auto cs = fs::file_size(c, e1), ss = fs::file_size(f.src, e2);
    if (e1 || e2 || cs != ss)
        return false;
    auto ct = fs::last_write_time(c, e1), st = fs::last_write_time(f.src, e2);
    return !e1 && !e2 && ct >= st;
}

bool TJVLink::copy_to_cache(const std::string& src, const std::string& cache_name) const
{
    // Copy under a name JVOpen never selects, then rename, so a half copy is never read.
    std::error_code ec;
    fs::create_directories(cache_, ec);
    const fs::path tmp = cache_ + cache_name + ".part";
    fs::copy_file(src, tmp, fs::copy_options::overwrite_existing, ec);
    if (!ec)
        fs::rename(tmp, cache_ + cache_name, ec);
    if (ec) {
        std::error_code ignore;
        fs::remove(tmp, ignore);
        return false;
    }
    return true;
}

void TJVLink::download_worker(std::vector<size_t> todo, int ms)
{
    for (size_t idx : todo) {
        {
            std::unique_lock<std::mutex> lk(st_mtx_);
            if (dl_cv_.wait_for(lk, std::chrono::milliseconds(ms), [this] { return dl_cancel_; }))
                return;
        }
        // files_ does not change while this thread runs (close joins it first).
        bool ok = copy_to_cache(files_[idx].src, files_[idx].cache_name);
        std::lock_guard<std::mutex> lk(st_mtx_);
        if (!ok) {
            dl_failed_ = true;
            return;
        }
        files_[idx].ready = true;
        ++downloaded_;
    }
}

void TJVLink::stop_download()
{
    {
        std::lock_guard<std::mutex> lk(st_mtx_);
        dl_cancel_ = true;
    }
    dl_cv_.notify_all();
    if (dl_thread_.joinable())
        dl_thread_.join();
}

void TJVLink::close_locked()
{
    stop_download();
    open_ = false;
    files_.clear();
    data_.clear();
    data_.shrink_to_fit();
    cur_ = 0;
    cur_started_ = cur_loaded_ = false;
    pos_ = 0;
    records_ = 0;
    last_status_ = 0;
    std::lock_guard<std::mutex> lk(st_mtx_);
    downloaded_ = 0;
    dl_failed_ = false;
    dl_cancel_ = false;
}

int TJVLink::JVOpen(const std::string& dataspec, const std::string& fromdate, int option, int& readcount,
    int& downloadcount, std::string& lastfiletimestamp)
{
    std::lock_guard<std::mutex> lk(api_mtx_);
    readcount = downloadcount = 0;
    lastfiletimestamp.clear();
    auto done = [&](int r) {
        if (faults_.journal)
            journal("JVOpen spec=" + dataspec + " from=" + fromdate + " opt=" + std::to_string(option) + " -> "
                + std::to_string(r) + " read=" + std::to_string(readcount) + " dl=" + std::to_string(downloadcount)
                + " last=" + lastfiletimestamp);
        return r;
    };
    if (!inited_)
        return done(jvrc::not_init);
    if (open_)
        return done(jvrc::already_open);
    if (faults_.open_result)
        return done(*faults_.open_result);
    if (service_key().empty())
        return done(jvrc::no_service_key);

    std::vector<std::string> specs;
    if (dataspec.empty() || dataspec.size() % 4 != 0)
        return done(jvrc::bad_spec);
    for (size_t i = 0; i < dataspec.size(); i += 4) {
        std::string s = dataspec.substr(i, 4);
        if (!jv_is_spec(s))
            return done(jvrc::bad_spec);
        if (std::find(specs.begin(), specs.end(), s) == specs.end())
            specs.push_back(s);
    }
    if (!jv_is_ts14(fromdate))
        return done(jvrc::bad_fromdate);
    std::vector<std::string> roots;
    switch (option) {
    case 1:
        roots = { "stored" };
        break;
    case 2:
        roots = { "week" };
        break;
    case 3:
        roots = { "setup", "stored" };
        break;
    default:
        return done(jvrc::bad_option);
    }

    // Oldest first; within one time stamp by the spec's place in the request.
    using pick = std::tuple<std::string, size_t, size_t, std::string>; // ts, spec, root, name
    std::vector<pick> picks;
    for (size_t ri = 0; ri < roots.size(); ++ri)
        for (size_t si = 0; si < specs.size(); ++si) {
            std::error_code ec;
            fs::directory_iterator it(feed_ + roots[ri] + "/" + specs[si], ec), end;
            for (; !ec && it != end; it.increment(ec)) {
                std::string name = it->path().filename().string();
                std::error_code fe;
                if (!jv_is_feed_name(name) || !it->is_regular_file(fe))
                    continue;
                std::string ts = name.substr(0, 14);
                if (ts > fromdate)
                    picks.emplace_back(ts, si, ri, name);
            }
        }
    if (picks.empty()) {
        lastfiletimestamp = fromdate;
        return done(-1);
    }
    std::sort(picks.begin(), picks.end());

    std::vector<size_t> todo;
    for (const auto& [ts, si, ri, name] : picks) {
        FeedFile f;
        f.src = feed_ + roots[ri] + "/" + specs[si] + "/" + name;
        f.cache_name = roots[ri] + "-" + specs[si] + "-" + name;
        f.ts = ts;
        f.ready = cached(f);
        if (!f.ready)
            todo.push_back(files_.size());
        files_.push_back(std::move(f));
    }
    readcount = static_cast<int>(files_.size());
    downloadcount = static_cast<int>(todo.size());
    lastfiletimestamp = std::get<0>(picks.back());
    open_ = true;
    option_ = option;

    if (faults_.download_ms_per_file > 0 && !todo.empty()) {
        dl_thread_ = std::thread(&TJVLink::download_worker, this, todo, faults_.download_ms_per_file);
    } else {
        for (size_t idx : todo) {
            if (!copy_to_cache(files_[idx].src, files_[idx].cache_name)) {
                std::lock_guard<std::mutex> sl(st_mtx_);
                dl_failed_ = true;
                break;
            }
            std::lock_guard<std::mutex> sl(st_mtx_);
            files_[idx].ready = true;
            ++downloaded_;
        }
    }
    return done(0);
}

int TJVLink::JVStatus()
{
    std::lock_guard<std::mutex> lk(api_mtx_);
    int r;
    if (!open_) {
        r = jvrc::not_open;
    } else if (faults_.status_result) {
        r = *faults_.status_result;
    } else {
        std::lock_guard<std::mutex> sl(st_mtx_);
        r = dl_failed_ ? jvrc::download_failed : downloaded_;
    }
    if (faults_.journal && r != last_status_)
        journal("JVStatus -> " + std::to_string(r));
    last_status_ = r;
    return r;
}

int TJVLink::JVRead(std::string& buff, int& size, std::string& filename)
{
    std::lock_guard<std::mutex> lk(api_mtx_);
    auto done = [&](int r) {
        if (faults_.journal)
            journal("JVRead -> " + std::to_string(r) + (r == -1 ? " file=" + filename : std::string()));
        return r;
    };
    if (!open_)
        return done(jvrc::not_open);
    hold_in_request_locked();
    if (faults_.read_error_after >= 0 && records_ >= faults_.read_error_after)
        return done(faults_.read_error_code);
    if (cur_ >= files_.size())
        return done(0);

    FeedFile& f = files_[cur_];
    filename = f.cache_name;
    if (!cur_loaded_) {
        {
            std::lock_guard<std::mutex> sl(st_mtx_);
            if (!f.ready)
                return done(dl_failed_ ? jvrc::download_failed : jvrc::not_downloaded);
        }
        if (!read_whole(cache_ + f.cache_name, data_))
            return done(jvrc::read_failed);
        cur_loaded_ = true;
        pos_ = 0;
        served_.insert(f.cache_name);
    }
    if (pos_ >= data_.size()) {
        ++cur_;
        cur_loaded_ = cur_started_ = false;
        data_.clear();
        pos_ = 0;
        return done(-1);
    }
    size_t crlf = data_.find("\r\n", pos_);
    size_t end = crlf == std::string::npos ? data_.size() : crlf + 2;
    buff.assign(data_, pos_, end - pos_);
    size = static_cast<int>(end - pos_);
    bool first = pos_ == 0;
    pos_ = end;
    cur_started_ = true;
    ++records_;
    if (faults_.journal && first)
        journal("JVRead -> " + std::to_string(size) + " file=" + filename);
    return size;
}

int TJVLink::JVSkip()
{
    std::lock_guard<std::mutex> lk(api_mtx_);
    if (!open_)
        return jvrc::not_open;
    // an unwanted file is dropped after its first record: its hold point comes here
    hold_in_request_locked();
    if (cur_started_ && cur_ < files_.size()) {
        ++cur_;
        cur_loaded_ = cur_started_ = false;
        data_.clear();
        pos_ = 0;
    }
    if (faults_.journal)
        journal("JVSkip -> 0");
    return 0;
}

int TJVLink::JVFiledelete(const std::string& filename)
{
    std::lock_guard<std::mutex> lk(api_mtx_);
    int r = -1;
    // The name comes back from the caller: act only on a well-formed name this instance handed out.
    if (is_cache_name(filename) && served_.count(filename)) {
        std::error_code ec;
        if (fs::remove(cache_ + filename, ec) && !ec)
            r = 0;
        served_.erase(filename);
    }
    if (faults_.journal)
        journal("JVFiledelete name=" + filename + " -> " + std::to_string(r));
    return r;
}

int TJVLink::JVRTOpen(const std::string& dataspec, const std::string& key)
{
    std::lock_guard<std::mutex> lk(api_mtx_);
    auto done = [&](int r) {
        if (faults_.journal)
            journal("JVRTOpen spec=" + dataspec + " key=" + key + " -> " + std::to_string(r));
        return r;
    };
    if (!inited_)
        return done(jvrc::not_init);
    if (open_)
        return done(jvrc::already_open);
    if (faults_.rtopen_result)
        return done(*faults_.rtopen_result);
    if (auto it = faults_.rtopen_results.find(dataspec + " " + key); it != faults_.rtopen_results.end())
        return done(it->second);
    if (service_key().empty())
        return done(jvrc::no_service_key);
    if (!jv_is_spec(dataspec))
        return done(jvrc::bad_spec);
    if (!jv_is_rt_key(key))
        return done(jvrc::bad_key);

    FeedFile f;
    f.src = feed_ + "rt/" + dataspec + "/" + key;
    f.cache_name = "rt-" + dataspec + "-" + key;
    std::error_code ec;
    if (!fs::is_regular_file(f.src, ec))
        return done(-1);
    // A snapshot changes through the day: always take a fresh copy.
    if (!copy_to_cache(f.src, f.cache_name))
        return done(jvrc::download_failed);
    f.ready = true;
    files_.push_back(std::move(f));
    open_ = true;
    option_ = 0;
    return done(0);
}

int TJVLink::JVClose()
{
    std::lock_guard<std::mutex> lk(api_mtx_);
    const bool hold = hold_point_locked(true);
    close_locked();
    int r = faults_.close_result.value_or(0);
    if (faults_.journal)
        journal("JVClose -> " + std::to_string(r));
    if (hold)
        hold_locked("at=close");
    return r;
}
