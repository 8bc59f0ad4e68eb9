#pragma once
#include <optional>
#include <string>

// The stand-in's own settings file (jvlink.ini). It may hold the service key, so it is kept at mode
// 0600; the instances and the feed writer share it, so reads and writes are serialised here.

// One value, or nothing when the file, section or key is absent.
std::optional<std::string> jvini_get(const std::string& path, const std::string& section, const std::string& key);
// Sets one value, keeping the file's other lines. False when it cannot be written (the old file stays).
bool jvini_set(const std::string& path, const std::string& section, const std::string& key, const std::string& value);
// Narrows an existing file's mode to 0600 (a key must not be readable by others).
void jvini_protect(const std::string& path);
