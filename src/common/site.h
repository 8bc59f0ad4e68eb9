#pragma once
#include <string>

// Values of the installation, read from site.ini beside the program (shipped as
// db/site.ini): the engine's defaults and the web addresses. They are not literals in the
// code so that an installation can change them, above all the administrator password.
struct TSite {
    std::string fb_inst_dir;   // [FB] INST_DIR: the engine folder, ends in '/'; empty = no engine
    std::string fb_user;       // [FB] USER: the default database user
    std::string fb_pswd;       // [FB] PSWD: the engine's default administrator password
    std::string url_help;      // [URL] HELP: the product's help page
    std::string url_maker;     // [URL] MAKER: the maker's home page
    std::string url_verup;     // [URL] VERUP: the version-upgrade page
    std::string url_product;   // [URL] PRODUCT: the product's page on the maker's site
    std::string url_engine;    // [URL] ENGINE: the database engine project's home page
    std::string url_jvlink;    // [URL] JVLINK: the data provider's JV-Link page
    std::string url_jvlink_dl; // [URL] JVLINK_DOWNLOAD: the provider's JV-Link download page
    std::string url_intl_list; // [URL] INTL_LIST: the international special-race list
};

// A missing file or key gives empty texts. Throws TIniError when the file exists but
// cannot be read.
TSite load_site(const std::string& path);

// prog_dir() + "site.ini", read once.
const TSite& site_cfg();
