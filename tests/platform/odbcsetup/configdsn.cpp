// A stand-in for an ODBC driver's set-up library, for the tests: its ConfigDSN writes the data source
// through the installer's profile calls, as a driver's own set-up does, and notes every request.
// QMARK_ODBC_SETUP_LOG names the file of notes ("<request> <config mode>" a line);
// QMARK_ODBC_SETUP_MODE=refuse makes it refuse, =idle makes it report success and write nothing.
#include <odbcinst.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

extern "C" BOOL INSTAPI ConfigDSN(HWND, WORD request, LPCSTR driver, LPCSTR attrs)
{
    UWORD mode = 99;
    SQLGetConfigMode(&mode);
    if (const char* log = std::getenv("QMARK_ODBC_SETUP_LOG"))
        if (FILE* f = std::fopen(log, "a")) {
            std::fprintf(f, "%u %u\n", unsigned(request), unsigned(mode));
            std::fclose(f);
        }
    const char* how = std::getenv("QMARK_ODBC_SETUP_MODE");
    if (how && std::strcmp(how, "refuse") == 0) {
        SQLPostInstallerError(ODBC_ERROR_REQUEST_FAILED, "refused by the stand-in set-up");
        return 0;
    }
    if (how && std::strcmp(how, "idle") == 0)
        return 1;

    std::string dsn;
    std::vector<std::pair<std::string, std::string>> keys;
    for (const char* p = attrs; p && *p; p += std::strlen(p) + 1) {
        std::string kv(p);
        size_t eq = kv.find('=');
        if (eq == std::string::npos)
            continue;
        if (kv.compare(0, eq, "DSN") == 0)
            dsn = kv.substr(eq + 1);
        else
            keys.emplace_back(kv.substr(0, eq), kv.substr(eq + 1));
    }
    if (dsn.empty())
        return 0;
    switch (request) {
    case ODBC_ADD_DSN:
        if (!SQLWriteDSNToIni(dsn.c_str(), driver))
            return 0;
        [[fallthrough]];
    case ODBC_CONFIG_DSN:
        for (auto& [k, v] : keys)
            if (!SQLWritePrivateProfileString(dsn.c_str(), k.c_str(), v.c_str(), "odbc.ini"))
                return 0;
        return 1;
    case ODBC_REMOVE_DSN:
        return SQLRemoveDSNFromIni(dsn.c_str());
    default:
        return 0;
    }
}
