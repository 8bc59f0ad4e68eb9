#pragma once
#include <string>
#include <vector>

// The sample feed of made-up races: race days with their races, runners, payouts, odds and votes,
// the masters, and the other stored kinds, written into a feed folder (platform/jvfeed.h layout).
struct SampleFeedOptions {
    int days = 2;        // race days, one week apart
    int courses = 2;     // racecourses per day
    int races = 3;       // races per course
    int runners = 10;    // runners per race
    std::string first_day = "20261108"; // a Sunday
    std::string setup_ts = "20261115200000"; // time stamp of the set-up files
    std::string stored_ts = "20261115210000"; // time stamp of the normal-pass files (TK)
    std::string service_key = "SAMPLEKEY0000000";
    // Set-up files per race day (written as each day is made, so a large feed is never held whole)
    // instead of one file per kind.
    bool file_per_day = false;
    // UM, KS and CH for every runner of every race instead of five of each.
    bool runner_masters = false;
    // Only these record kinds ("RA", "SE", ...); empty: every kind.
    std::vector<std::string> kinds;
};

// Writes the feed; returns the number of records written.
long write_sample_feed(const std::string& feed_dir, const SampleFeedOptions& o = SampleFeedOptions());
