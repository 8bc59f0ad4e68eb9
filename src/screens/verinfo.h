#pragma once
#include <QDialog>
#include <QLabel>
#include <functional>
#include <string>

struct JVLinks;

// "Version " + the build's version + the program file's date + one blank.
std::string verinfo_version_text(const std::string& build, const std::string& file_date);
// The engine's version from the Firebird client library's text: "LI-V6.3.11.33637 Firebird 3.0"
// (the leading pair is the old API's numbering) gives "3.0.11.33637"; an empty text gives "?", any
// other text is shown as it is.
std::string fb_version_text(const std::string& client_version);
// The client library's own version text; empty when it gives none.
std::string fb_client_version();
// The JV-Link version as bytes 1-2, ".", byte 3, ".", byte 4 ("0123" gives "01.2.3"; a shorter
// text keeps the points).
std::string jvl_version_text(const std::string& v);
// The copyright notice, ending with the year.
std::string verinfo_copyright(int year);

// A label that opens its own caption: blue, underlined, with the hand cursor.
class TLinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLinkLabel(QWidget* parent = nullptr);
signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
};

// The version information dialog: the program's, the engine's and JV-Link's versions with four web
// links. Created once and kept; every show refills all texts.
class Tf_verinfo : public QDialog {
    Q_OBJECT
public:
    explicit Tf_verinfo(QWidget* owner = nullptr);
    ~Tf_verinfo() override;

    void FormShow();

    // The program's JV-Link controls (set by the shell); without jvl1 the version shows "?".
    const JVLinks* links = nullptr;
    // Opens a web address (the shell sets its browser routine); unset, the links do nothing.
    std::function<void(const std::string&)> open_link;

    QLabel* st_title = nullptr;
    QLabel* st_ver = nullptr;
    QLabel* st_ver_firebird = nullptr;
    TLinkLabel* st_url_firebird = nullptr;
    QLabel* st_ver_jvlink = nullptr;
    TLinkLabel* st_url_jvlink = nullptr;
    TLinkLabel* st_url_wrenhall = nullptr;
    TLinkLabel* st_url_qmark = nullptr;
    QLabel* st_copyright = nullptr;

public slots:
    void st_url_firebirdClick();
    void st_url_jvlinkClick();
    void st_url_wrenhallClick();
    void st_url_qmarkClick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void open_caption(const QLabel* l);
};

extern Tf_verinfo* f_verinfo;
