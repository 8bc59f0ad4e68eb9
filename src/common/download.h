#pragma once
#include <string>

// Nothing received for this long ends a download.
constexpr int download_timeout_ms = 10000;

// Fetches one http(s) address into `path` with a GET and blocks until it ends. 0 on success. -1 after
// a failure (no connection, time-out, a reply other than 2xx, a file that cannot be written), shown
// through msg_box as "HTTP DownLoad Error\n" + the reason; `path` is then left as it was, since it is
// replaced only by a whole body. The reply's status line and headers go to "http_header.txt" beside
// `path`. Callable from any thread, with or without an event loop (a QCoreApplication must exist).
int download_file(const std::string& url, const std::string& path, int timeout_ms = download_timeout_ms);
