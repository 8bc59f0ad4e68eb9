/*
 * Reads an installation's ini file into a TSite and keeps one shared copy of the default file for
 * the whole process.
 */
#include "common/site.h"

#include "common/appdir.h"
#include "common/inifile.h"

TSite load_site(const std::string& path)
{
    TIniFile ini(path);
    TSite s;
    s.fb_inst_dir = ini.read_string("FB", "INST_DIR", "");
    // An empty folder stays empty, because a lone slash would name the root; /opt/fb becomes
    // /opt/fb/.
    if (!s.fb_inst_dir.empty() && s.fb_inst_dir.back() != '/')
        s.fb_inst_dir += '/';
    s.fb_user = ini.read_string("FB", "USER", "");
    s.fb_pswd = ini.read_string("FB", "PSWD", "");
    s.url_help = ini.read_string("URL", "HELP", "");
    s.url_maker = ini.read_string("URL", "MAKER", "");
    s.url_verup = ini.read_string("URL", "VERUP", "");
    s.url_product = ini.read_string("URL", "PRODUCT", "");
    s.url_engine = ini.read_string("URL", "ENGINE", "");
    s.url_jvlink = ini.read_string("URL", "JVLINK", "");
    s.url_jvlink_dl = ini.read_string("URL", "JVLINK_DOWNLOAD", "");
    s.url_intl_list = ini.read_string("URL", "INTL_LIST", "");
    return s;
}

const TSite& site_cfg()
{
    // If load_site throws, the static stays unset and the next call reads again.
    static const TSite s = load_site(prog_dir() + "site.ini");
    return s;
}
