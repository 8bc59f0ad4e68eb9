#pragma once
// A small HTTP/1.1 server on 127.0.0.1 on a thread of its own (a download blocks the test's thread),
// using the blocking socket calls, so no event loop is needed.
#include <atomic>
#include <future>
#include <map>
#include <string>
#include <thread>

class TestHttp {
public:
    struct Route {
        std::string status; // "200 OK"; empty: accept and never answer
        std::string body;   // raw bytes
    };
    // Paths not in routes get a 404.
    explicit TestHttp(std::map<std::string, Route> routes, std::string content_type = "application/octet-stream");
    ~TestHttp();
    TestHttp(const TestHttp&) = delete;
    TestHttp& operator=(const TestHttp&) = delete;

    int port() const { return port_; } // 0 when it could not listen
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int requests() const { return requests_; }

private:
    void run(std::promise<int>& port);

    std::map<std::string, Route> routes_;
    std::string content_type_;
    std::thread th_;
    int port_ = 0;
    std::atomic<bool> stop_ { false };
    std::atomic<int> requests_ { 0 };
};

// A local port nothing listens on (a connection is refused).
int closed_port();
