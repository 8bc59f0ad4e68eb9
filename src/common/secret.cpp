/*
 * Seals a password under a key file and opens it again. protect_pswd reads the key, or creates it
 * when the path does not exist, then builds nonce and box in one buffer and encodes that as text.
 * unprotect_pswd goes the other way and gives up with nothing at the first step that fails, where
 * sealing throws TSecretError. Both must be given the same key file.
 */
#include "common/secret.h"

#include <sodium.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

// Wipes the key when it goes out of scope.
struct KeyHolder {
    Key k{};
    // The destructor also runs when an exception leaves the function; sodium_memzero is not
    // optimised away as a plain memset could be.
    ~KeyHolder() { sodium_memzero(k.data(), k.size()); }
};

void need_sodium()
{
    // Repeated calls do no harm: sodium_init returns 1 when the library is already set up, and
    // only a negative result is a failure.
    if (sodium_init() < 0)
        throw TSecretError("the crypto library cannot start");
}

std::string parent_of(const std::string& path)
{
    size_t p = path.rfind('/');
    // "/a/b" gives "/a", "/a" gives "/" and "a" gives "."; the last two results end the recursion
    // in make_dirs.
    return p == std::string::npos ? std::string(".") : path.substr(0, p == 0 ? 1 : p);
}

// Creates the folder and its missing parents; new folders are private (0700).
void make_dirs(const std::string& dir)
{
    if (dir.empty() || dir == "/" || dir == ".")
        return;
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0)
        return;
    make_dirs(parent_of(dir));
    // EEXIST is accepted because another process may make the folder between the stat and this
    // call.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        throw TSecretError("cannot create the folder " + dir + ": " + std::strerror(errno));
}

// The key of an existing key file: exactly the key's size, else nothing.
bool read_key(const std::string& path, Key& key)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // One byte more than a key, so that a longer file is seen as the wrong size instead of being
    // cut to a key.
    unsigned char buf[crypto_secretbox_KEYBYTES + 1];
    size_t got = 0;
    for (;;) {
        ssize_t n = ::read(fd, buf + got, sizeof buf - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += size_t(n);
        if (got == sizeof buf)
            break;
    }
    ::close(fd);
    bool ok = got == key.size();
    if (ok)
        std::memcpy(key.data(), buf, key.size());
    sodium_memzero(buf, sizeof buf);
    return ok;
}

bool write_all(int fd, const unsigned char* p, size_t n)
{
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

// A new random key, published with link() so that a half-written file is never seen
// and a key another process made first wins.
void create_key(const std::string& path, Key& key)
{
    make_dirs(parent_of(path));
    std::string tmp = path + ".XXXXXX";
    std::vector<char> name(tmp.begin(), tmp.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data()); // mode 0600
    if (fd < 0)
        throw TSecretError("cannot create the key file " + path + ": " + std::strerror(errno));
    randombytes_buf(key.data(), key.size());
    bool ok = write_all(fd, key.data(), key.size()) && ::fsync(fd) == 0;
    // close stands first so that it runs even after a failed write, and its own failure counts as
    // one.
    ok = ::close(fd) == 0 && ok;
    int linked = ok ? ::link(name.data(), path.c_str()) : -1;
    // Saved here because unlink may change errno.
    int err = errno;
    ::unlink(name.data());
    if (!ok)
        throw TSecretError("cannot write the key file " + path);
    if (linked != 0) {
        // Another process published its key first. That key replaces the one drawn here, which is
        // in no file and would seal values nobody could open later.
        if (err == EEXIST && read_key(path, key))
            return;
        throw TSecretError("cannot create the key file " + path + ": " + std::strerror(err));
    }
}

} // namespace

std::string pswd_key_file()
{
    std::string base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules ask.
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        std::string h = home && home[0] ? home : "";
        if (h.empty())
            if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
                h = pw->pw_dir;
        base = h + "/.config";
    }
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base + "/qmark/pswd.key";
}

bool is_protected(std::string_view stored)
{
    return stored.substr(0, pswd_marker.size()) == pswd_marker;
}

std::string protect_pswd(std::string_view plain, const std::string& key_file)
{
    need_sodium();
    KeyHolder key;
    struct stat st;
    if (::stat(key_file.c_str(), &st) == 0) {
        // A file of the wrong size is an error and is not replaced: a new key could not open the
        // values sealed before.
        if (!read_key(key_file, key.k))
            throw TSecretError("the key file " + key_file + " is damaged");
    } else {
        create_key(key_file, key.k);
    }
    // The box is the 16-byte tag plus the text, after a 24-byte nonce: 8 bytes of password make 48
    // bytes, or 64 base64 characters.
    std::vector<unsigned char> buf(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
    // A nonce must not repeat under one key, so it is drawn anew per call; the same password
    // therefore gives a different text each time.
    randombytes_buf(buf.data(), crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(buf.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), buf.data(),
                          key.k.data());
    const int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
    std::string b64(sodium_base64_ENCODED_LEN(buf.size(), variant), '\0');
    sodium_bin2base64(b64.data(), b64.size(), buf.data(), buf.size(), variant);
    // The encoded length counts the closing zero byte, which is cut off here.
    b64.resize(std::strlen(b64.c_str()));
    return std::string(pswd_marker) + b64;
}

std::optional<std::string> unprotect_pswd(std::string_view stored, const std::string& key_file)
{
    if (!is_protected(stored))
        return std::nullopt;
    // The marker alone holds nothing to open (and an empty buffer is no place for the decoder).
    std::string_view b64 = stored.substr(pswd_marker.size());
    if (b64.empty() || sodium_init() < 0)
        return std::nullopt;
    std::vector<unsigned char> bin(b64.size());
    size_t len = 0;
    if (sodium_base642bin(bin.data(), bin.size(), b64.data(), b64.size(), nullptr, &len, nullptr,
                          sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0)
        return std::nullopt;
    // Keeps the unsigned subtractions below from wrapping. Exactly this length is a sealed empty
    // password.
    if (len < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return std::nullopt;
    KeyHolder key;
    if (!read_key(key_file, key.k))
        return std::nullopt;
    std::string plain(len - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    // The tag is verified as part of opening, so a wrong key or a changed byte ends here and not
    // in a garbled password.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                   bin.data() + crypto_secretbox_NONCEBYTES, len - crypto_secretbox_NONCEBYTES,
                                   bin.data(), key.k.data()) != 0)
        return std::nullopt;
    return plain;
}
