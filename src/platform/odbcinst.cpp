#include "platform/odbcinst.h"

#include <odbcinst.h>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <strings.h>

// Exported by libodbcinst (its own "odbcinst -j" uses it) but declared only in its private header.
extern "C" char* odbcinst_system_file_path(char* buffer);

namespace {

// Name lists of the installer: names each ended by a zero byte, the list by an empty name.
std::vector<std::string> split_list(const char* buf, size_t len)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < len && buf[i]) {
        std::string name(buf + i);
        i += name.size() + 1;
        out.push_back(std::move(name));
    }
    return out;
}

bool same_name(const std::string& a, const std::string& b)
{
    // the installer's INI files compare section names without case
    return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

bool has_name(const std::vector<std::string>& names, const std::string& name)
{
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return same_name(n, name); });
}

// A line break or zero byte inside a name or value would start a new line (a new key or section) in
// the INI file.
bool fits_one_line(const std::string& s)
{
    return s.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

const char* const dsn_file = "odbc.ini"; // a bare name: the installer picks the mode's file

bool write_keys(const std::string& dsn, const std::vector<odbc::Attr>& keys)
{
    for (const odbc::Attr& a : keys)
        if (!a.key.empty() && !odbc::write_profile_string(dsn, a.key, a.value, dsn_file))
            return false;
    return true;
}

// A data source of this program never holds a password (clients give it when they connect); one
// left by an earlier tool goes when the data source is written again.
bool drop_password_keys(const std::string& dsn)
{
    return odbc::delete_profile_key(dsn, "Password", dsn_file) && odbc::delete_profile_key(dsn, "PWD", dsn_file);
}

std::string diag_text(SQLSMALLINT type, SQLHANDLE h)
{
    std::string out;
    SQLCHAR state[6];
    SQLCHAR msg[SQL_MAX_MESSAGE_LENGTH + 1];
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    for (SQLSMALLINT i = 1;; ++i) {
        SQLRETURN r = SQLGetDiagRec(type, h, i, state, &native, msg, sizeof msg, &len);
        if (!SQL_SUCCEEDED(r))
            break;
        if (!out.empty())
            out += "\n";
        out += reinterpret_cast<const char*>(msg);
    }
    return out;
}

} // namespace

namespace odbc {

bool is_system(Request r)
{
    return r == Request::add_sys || r == Request::config_sys || r == Request::remove_sys;
}

InstallerError installer_error()
{
    InstallerError e;
    DWORD code = 0;
    char msg[SQL_MAX_MESSAGE_LENGTH + 1] = {};
    WORD len = 0;
    RETCODE r = SQLInstallerError(1, &code, msg, sizeof msg, &len);
    if (r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO) {
        e.code = static_cast<unsigned>(code);
        e.text = msg;
    }
    return e;
}

std::string attr_list(const std::vector<Attr>& attrs)
{
    std::string out;
    for (const Attr& a : attrs) {
        out += a.key + "=" + a.value;
        out += '\0';
    }
    out += '\0';
    return out;
}

bool config_data_source(Request r, const std::string& driver, const std::string& attrs)
{
    return SQLConfigDataSource(nullptr, static_cast<WORD>(r), driver.c_str(), attrs.c_str());
}

bool write_dsn_to_ini(const std::string& dsn, const std::string& driver)
{
    return SQLWriteDSNToIni(dsn.c_str(), driver.c_str());
}

bool remove_dsn_from_ini(const std::string& dsn)
{
    return SQLRemoveDSNFromIni(dsn.c_str());
}

bool write_profile_string(
    const std::string& section, const std::string& key, const std::string& value, const std::string& file)
{
    return SQLWritePrivateProfileString(section.c_str(), key.c_str(), value.c_str(), file.c_str());
}

bool delete_profile_key(const std::string& section, const std::string& key, const std::string& file)
{
    return SQLWritePrivateProfileString(section.c_str(), key.c_str(), nullptr, file.c_str());
}

bool valid_dsn(const std::string& dsn)
{
    return fits_one_line(dsn) && SQLValidDSN(dsn.c_str());
}

ModeScope::ModeScope(bool system)
{
    SQLSetConfigMode(system ? ODBC_SYSTEM_DSN : ODBC_USER_DSN);
}

ModeScope::~ModeScope()
{
    SQLSetConfigMode(ODBC_BOTH_DSN);
}

std::vector<std::string> installed_drivers()
{
    std::vector<char> buf(65535);
    WORD out = 0;
    if (!SQLGetInstalledDrivers(buf.data(), static_cast<WORD>(buf.size()), &out))
        return {};
    return split_list(buf.data(), out);
}

bool driver_installed(const std::string& name)
{
    return !name.empty() && has_name(installed_drivers(), name);
}

std::vector<std::string> data_sources(bool system)
{
    ModeScope mode(system);
    std::vector<char> buf(65536);
    int n = SQLGetPrivateProfileString(nullptr, nullptr, "", buf.data(), static_cast<int>(buf.size()), dsn_file);
    if (n <= 0)
        return {};
    return split_list(buf.data(), static_cast<size_t>(n));
}

std::string system_dir()
{
    char buf[4096] = {};
    const char* p = odbcinst_system_file_path(buf);
    return p ? p : "";
}

Outcome dsn_operation(Request r, const std::string& driver, const std::string& dsn, const std::vector<Attr>& keys)
{
    const bool system = is_system(r);
    const bool add = r == Request::add || r == Request::add_sys;
    const bool remove = r == Request::remove || r == Request::remove_sys;
    if (!valid_dsn(dsn) || !fits_one_line(driver))
        return Outcome::config_failed;
    for (const Attr& a : keys)
        if (!fits_one_line(a.key) || !fits_one_line(a.value) || a.key.find('=') != std::string::npos)
            return Outcome::config_failed;

    std::vector<Attr> attrs { { "DSN", dsn } };
    for (const Attr& a : keys)
        if (!a.key.empty())
            attrs.push_back(a);

    // Reading the request's file first also creates a missing one: unixODBC's first write to a system
    // file that does not exist yet fails, for a driver's own set-up as for the calls below.
    data_sources(system);
    if (config_data_source(r, driver, attr_list(attrs))) {
        // The driver's own set-up has written or removed the data source. The follow-up only makes sure
        // of the name, in the request's file: writing it again unconditionally would empty the section
        // the driver has just filled (and in the installer's "both" mode land in the user's file).
        if (!add && !remove)
            return Outcome::configured;
        bool present = has_name(data_sources(system), dsn);
        ModeScope mode(system);
        if (add) {
            if (!present && (!write_dsn_to_ini(dsn, driver) || !write_keys(dsn, keys)))
                return Outcome::name_write_failed;
            return Outcome::added;
        }
        if (present && !remove_dsn_from_ini(dsn))
            return Outcome::name_remove_failed;
        return Outcome::removed;
    }

    // Only a driver that has no usable set-up of its own is written here; a set-up that refused the
    // request has said no.
    if (installer_error().code != ODBC_ERROR_GENERAL_ERR)
        return Outcome::config_failed;
    if (!remove && !driver_installed(driver))
        return Outcome::config_failed;

    bool present = has_name(data_sources(system), dsn);
    ModeScope mode(system);
    if (add) {
        // the name first: writing it empties an existing section, then the keys
        if (!write_dsn_to_ini(dsn, driver) || !write_keys(dsn, keys))
            return Outcome::config_failed;
        return Outcome::added;
    }
    if (!present)
        return Outcome::config_failed;
    if (remove)
        return remove_dsn_from_ini(dsn) ? Outcome::removed : Outcome::config_failed;
    if (!write_keys(dsn, keys) || !drop_password_keys(dsn))
        return Outcome::config_failed;
    return Outcome::configured;
}

ConnectResult test_connect(const std::string& dsn, const std::string& user, const std::string& password)
{
    ConnectResult res;
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) {
        res.error = "the ODBC driver manager could not be started";
        return res;
    }
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
        res.error = diag_text(SQL_HANDLE_ENV, env);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
        return res;
    }
    auto text = [](const std::string& s) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s.c_str())); };
    SQLRETURN r = SQLConnect(dbc, text(dsn), SQL_NTS, text(user), SQL_NTS, text(password), SQL_NTS);
    if (SQL_SUCCEEDED(r)) {
        res.ok = true;
        SQLDisconnect(dbc);
    } else {
        res.error = diag_text(SQL_HANDLE_DBC, dbc);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return res;
}

} // namespace odbc
