#include "common/inifile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void spit(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

struct TempIni {
    QTemporaryDir dir;
    std::string path = dir.path().toStdString() + "/T.INI";
    TIniFile with(const std::string& text)
    {
        spit(path, text);
        return TIniFile(path);
    }
};

} // namespace

TEST(IniFile, ReadsByWindowsProfileRules)
{
    struct Case {
        const char* text;
        const char* sec;
        const char* key;
        std::optional<std::string> want;
    } cases[] = {
        {"[DB]\nAUTO_UPD_F=1\n", "DB", "AUTO_UPD_F", "1"},
        {"[db]\nauto_upd_f=1\n", "DB", "AUTO_UPD_F", "1"},           // names ignore case
        {"[DB]\r\nCHK_INTVAL=15\r\n", "DB", "CHK_INTVAL", "15"},    // CR of CR LF is not part of the value
        {"[DB]\nCHK_INTVAL=15", "DB", "CHK_INTVAL", "15"},          // no final line end
        {"[DB]\r\r\nCHK_INTVAL=15\r\r\n", "DB", "CHK_INTVAL", "15"}, // every CR before the LF goes
        {"[DB]\r\r\nKEY=a\rb \r\r\r\n", "DB", "KEY", "a\rb"},
        {"  [ DB ]  \n\t KEY \t=  a b \t\n", "DB", "KEY", "a b"},    // blanks and tabs around names and value
        {"[DB]\nKEY=\"  quoted  \"\n", "DB", "KEY", "  quoted  "},   // one pair of quotes removed
        {"[DB]\nKEY='x'\n", "DB", "KEY", "x"},
        {"[DB]\nKEY=\"x'\n", "DB", "KEY", "\"x'"},                  // unmatched quotes stay
        {"[DB]\nKEY=a=b;c\\d\n", "DB", "KEY", "a=b;c\\d"},          // after the first '='; ';' and '\' are text
        {"[DB]\nKEY=:A:,:B:,\n", "DB", "KEY", ":A:,:B:,"},          // a comma list is one text
        {"[DB]\nKEY=\n", "DB", "KEY", ""},                         // present but empty
        {"[DB]\n;KEY=1\n", "DB", "KEY", std::nullopt},             // comment
        {"[DB]\n  ; KEY=1\n", "DB", "KEY", std::nullopt},
        {"KEY=1\n[DB]\n", "DB", "KEY", std::nullopt},              // before any section
        {"[GEN]\nKEY=1\n[DB]\n", "DB", "KEY", std::nullopt},        // in another section
        {"[DB]\nKEY=1\nKEY=2\n", "DB", "KEY", "1"},                // first match wins
        {"[DB]\nKEY=1\n[DB]\nKEY=2\nOTHER=3\n", "DB", "OTHER", std::nullopt}, // first section only
        {"\xEF\xBB\xBF[DB]\nKEY=1\n", "DB", "KEY", "1"},           // UTF-8 byte-order mark
        {"[DB]\nKEY=フォルダ/\n", "DB", "KEY", "フォルダ/"},
    };
    for (const Case& c : cases) {
        TempIni t;
        EXPECT_EQ(t.with(c.text).read(c.sec, c.key), c.want) << c.text;
    }
}

TEST(IniFile, AbsentFileIsEmptyAndIsNotCreatedByReading)
{
    TempIni t;
    TIniFile ini(t.path);
    EXPECT_FALSE(ini.exists());
    EXPECT_EQ(ini.read_string("DB", "KEY", "dflt"), "dflt");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(t.path)));
}

TEST(IniFile, WritesInPlaceOrAppendsAndKeepsEveryOtherLine)
{
    struct Case {
        const char* before;
        const char* sec;
        const char* key;
        const char* value;
        const char* after;
    } cases[] = {
        // in place, keeping the neighbours byte for byte
        {"; head\n[DB]\n A = old \n;c\nB=2\n", "db", "a", "new", "; head\r\n[DB]\r\na=new\r\n;c\r\nB=2\r\n"},
        // appended after the section's last key, before what leads into the next section
        {"[DB]\nA=1\n\n; backup\n[BKUP]\nN=1\n", "DB", "B", "2",
         "[DB]\r\nA=1\r\nB=2\r\n\r\n; backup\r\n[BKUP]\r\nN=1\r\n"},
        // a section with no key yet: right after its header
        {"[DB]\n; nothing\n[GEN]\n", "DB", "B", "2", "[DB]\r\nB=2\r\n; nothing\r\n[GEN]\r\n"},
        // a new section at the end; a file without a final line end
        {"[DB]\nA=1", "GEN", "X", "y", "[DB]\r\nA=1\r\n[GEN]\r\nX=y\r\n"},
        // the first of two equal keys is the one written
        {"[DB]\nA=1\nA=2\n", "DB", "A", "3", "[DB]\r\nA=3\r\nA=2\r\n"},
        // a line that only looks like a key in a comment is not touched
        {"[DB]\n;A=1\n", "DB", "A", "3", "[DB]\r\nA=3\r\n;A=1\r\n"},
        // the byte-order mark stays
        {"\xEF\xBB\xBF[DB]\nA=1\n", "DB", "A", "2", "\xEF\xBB\xBF[DB]\r\nA=2\r\n"},
        // an empty file
        {"", "DB", "A", "1", "[DB]\r\nA=1\r\n"},
    };
    for (const Case& c : cases) {
        TempIni t;
        TIniFile ini = t.with(c.before);
        ini.write_string(c.sec, c.key, c.value);
        ini.save();
        EXPECT_EQ(slurp(t.path), c.after) << c.before;
        EXPECT_EQ(TIniFile(t.path).read(c.sec, c.key), std::optional<std::string>(c.value)) << c.before;
    }
}

TEST(IniFile, NewFileIsPrivateAndAFailedWriteThrows)
{
    TempIni t;
    TIniFile ini(t.path);
    ini.write_string("DB", "A", "1");
    ini.save();
    struct stat st;
    ASSERT_EQ(::stat(t.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    TIniFile nowhere(t.dir.path().toStdString() + "/missing/folder/T.INI");
    nowhere.write_string("DB", "A", "1");
    EXPECT_THROW(nowhere.save(), TIniError);

    // a value cannot smuggle in lines of its own
    EXPECT_THROW(ini.write_string("DB", "A", "1\n[FB]\nPSWD=x"), TIniError);
}

// Something else under the file's name is an error, never an empty file, and a FIFO no writer opens
// never blocks the read.
TEST(IniFile, AFolderOrAFifoIsRefusedWithoutBlocking)
{
    TempIni t;
    struct Case {
        const char* what;
        int (*make)(const char* path);
    } cases[] = {
        {"folder", [](const char* p) { return ::mkdir(p, 0700); }},
        {"FIFO", [](const char* p) { return ::mkfifo(p, 0600); }},
    };
    for (const Case& c : cases) {
        QFile::remove(QString::fromStdString(t.path));
        ::rmdir(t.path.c_str());
        ASSERT_EQ(c.make(t.path.c_str()), 0) << c.what;
        EXPECT_THROW(TIniFile{t.path}, TIniError) << c.what;
    }
}

TEST(IniFile, NumbersAreWholeDecimalTextOrZero)
{
    struct Case {
        const char* text;
        int want;
    } cases[] = {
        {"7", 7},     {" 7 ", 7},  {"\t-3", -3}, {"+5", 5},   {"0", 0},           {"1440", 1440},
        {"abc", 0},   {"", 0},     {"12abc", 0}, {"1 2", 0},  {"+-1", 0},         {"-", 0},
        {"0x10", 0},  {"1.5", 0},  {"2147483647", 2147483647}, {"2147483648", 0}, {"-2147483648", -2147483647 - 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ini_to_int(c.text), c.want) << '"' << c.text << '"';
}
