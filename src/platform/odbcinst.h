#pragma once
// ODBC data sources through unixODBC: a thin layer over its installer library (odbcinst) and, for
// the test connection, its driver manager. User data sources live in the user's file ($ODBCINI or
// ~/.odbc.ini), system ones in the system folder's odbc.ini ($ODBCSYSINI or /etc), which only root
// may write.
#include <string>
#include <vector>

namespace odbc {

// The installer's request codes; the numbers are the documented ones (ODBC_ADD_DSN and so on).
enum class Request { add = 1, config = 2, remove = 3, add_sys = 4, config_sys = 5, remove_sys = 6 };
bool is_system(Request r);

// The first error the last installer call left (code 0: none).
struct InstallerError {
    unsigned code = 0;
    std::string text;
};
InstallerError installer_error();

// "key=value" pairs, each ended by a zero byte, the whole list by one more.
struct Attr {
    std::string key, value;
};
std::string attr_list(const std::vector<Attr>& attrs);

// The installer calls themselves. config_data_source passes no parent window, so a driver shows no
// dialog of its own; unixODBC sets the mode back to "both" after it.
bool config_data_source(Request r, const std::string& driver, const std::string& attrs);
bool write_dsn_to_ini(const std::string& dsn, const std::string& driver);
bool remove_dsn_from_ini(const std::string& dsn);
bool write_profile_string(
    const std::string& section, const std::string& key, const std::string& value, const std::string& file);
bool delete_profile_key(const std::string& section, const std::string& key, const std::string& file);
bool valid_dsn(const std::string& dsn);

// The calls above that take no mode act on the user file, the system file or both by the
// installer's config mode; this sets it for a scope and puts "both" back (its default) at the end.
class ModeScope {
public:
    explicit ModeScope(bool system);
    ~ModeScope();
    ModeScope(const ModeScope&) = delete;
    ModeScope& operator=(const ModeScope&) = delete;
};

// The drivers unixODBC knows (the sections of its odbcinst.ini).
std::vector<std::string> installed_drivers();
bool driver_installed(const std::string& name);
// The data-source names of the user file or of the system file.
std::vector<std::string> data_sources(bool system);
// Where unixODBC keeps odbcinst.ini and the system odbc.ini.
std::string system_dir();

// One operation of the ODBC dialog: the installer's configure call with the request code, and its
// follow-up. Where the driver cannot configure a data source itself (no set-up library, or one
// without ConfigDSN: unixODBC's "General installer error"), the data source is written with the
// installer's profile calls in the request's file. Keys with an empty key name are left out.
enum class Outcome {
    added,
    configured,
    removed,
    config_failed, // the configure call (or its stand-in) failed
    name_write_failed, // the data-source name could not be written
    name_remove_failed, // the data-source name could not be removed
};
Outcome dsn_operation(Request r, const std::string& driver, const std::string& dsn, const std::vector<Attr>& keys);

// Connects to a data source through the driver manager, the user and password given as the
// connect call's own arguments (never stored, never put into a connection text).
struct ConnectResult {
    bool ok = false;
    std::string error; // the driver manager's or the driver's messages, one a line
};
ConnectResult test_connect(const std::string& dsn, const std::string& user, const std::string& password);

} // namespace odbc
