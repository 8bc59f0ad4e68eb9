#pragma once
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// Protection of the database password in the settings file: libsodium secretbox under a
// random per-user key kept in its own file (mode 0600, folder 0700) under the user's config
// folder, never beside the program. The stored form is the marker followed by
// base64(nonce | box), so a plain value (earlier versions, a hand edit) is told apart.

class TSecretError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr std::string_view pswd_marker = "QMPW1:";

// $XDG_CONFIG_HOME/qmark/pswd.key, else $HOME/.config/qmark/pswd.key.
std::string pswd_key_file();

bool is_protected(std::string_view stored);

// The stored form of a password. Creates the key file when it is absent. Throws
// TSecretError when no key can be had (a damaged key file, no config folder).
std::string protect_pswd(std::string_view plain, const std::string& key_file);

// The password of a stored form, or nothing when it cannot be opened (another user's or
// a replaced key file, a damaged value). Never creates the key file.
std::optional<std::string> unprotect_pswd(std::string_view stored, const std::string& key_file);
