/*
 * Shows the versions of the program, the Firebird client library and JV-Link in a dialog with
 * clickable web addresses. Free functions turn the raw version texts into display text, and
 * FormShow puts them into the labels, first for sizing in the constructor and later when the
 * dialog is shown. A click on a TLinkLabel goes through its slot to open_caption, which hands the
 * label's own text to open_link. links and open_link are set from outside after construction, so
 * the code has to work without them.
 */
#include "screens/verinfo.h"

#include "common/clock.h"
#include "common/helpers.h"
#include "common/msgbox.h"
#include "common/site.h"
#include "engine/updthread.h"
#include "platform/jvlink.h"
#include "screens/screenfit.h"

#include <QGridLayout>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QShowEvent>
#include <QVBoxLayout>
#include <ibase.h>

#ifndef QMARK_VERSION
// Lets the code build when no version is defined; the version line then shows the file date alone.
#define QMARK_VERSION ""
#endif

Tf_verinfo* f_verinfo = nullptr;

std::string verinfo_version_text(const std::string& build, const std::string& file_date)
{
    std::string v = "Version " + build;
    // The brackets set the date apart from a build version: "1.2" with date D gives "Version 1.2
    // (D) ", an empty build gives "Version D ".
    if (!file_date.empty())
        v += (build.empty() ? "" : " (") + file_date + (build.empty() ? "" : ")");
    return v + " ";
}

std::string fb_version_text(const std::string& client_version)
{
    const QString s = QString::fromStdString(client_version).trimmed();
    if (s.isEmpty())
        return "?";
    // "<platform>-V<a>.<b>.<release>.<build> Firebird <major>.<minor>"
    static const QRegularExpression re(
        QStringLiteral(R"(^\w+-[A-Z](\d+)\.(\d+)\.(\d+)\.(\d+)\s+Firebird\s+(\d+)\.(\d+)\b)"));
    // The pattern is tied to the start of the text only, so anything after the Firebird version
    // number is ignored.
    const QRegularExpressionMatch m = re.match(s);
    if (!m.hasMatch())
        return s.toStdString();
    // Groups 5 and 6 are the product version, 3 and 4 the release and build. "LI-V6.3.11.33637
    // Firebird 3.0" captures 6, 3, 11, 33637, 3, 0 and so gives "3.0.11.33637"; groups 1 and 2 are
    // not used.
    return (m.captured(5) + '.' + m.captured(6) + '.' + m.captured(3) + '.' + m.captured(4)).toStdString();
}

std::string fb_client_version()
{
    char buf[256] = {};
    isc_get_client_version(buf);
    // The zeroed buffer gives an empty text if the call writes nothing, and this last zero ends
    // the string within the buffer when it is converted on return.
    buf[sizeof buf - 1] = '\0';
    return buf;
}

std::string jvl_version_text(const std::string& v)
{
    // substr throws when its start lies beyond the end, hence the length checks for bytes 3 and 4.
    // "01" gives "01.." and an empty text gives "..".
    return v.substr(0, 2) + "." + (v.size() > 2 ? v.substr(2, 1) : "") + "." + (v.size() > 3 ? v.substr(3, 1) : "");
}

std::string verinfo_copyright(int year)
{
    return "Copyright (C) wrenhall " + std::to_string(year);
}

TLinkLabel::TLinkLabel(QWidget* parent)
    : QLabel(parent)
{
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    setAlignment(Qt::AlignCenter);
    // The caption is also the address to open, so it must not be read as markup.
    setTextFormat(Qt::PlainText);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* e)
{
    QLabel::mouseReleaseEvent(e);
    // A press that is dragged off the label and released outside does not count as a click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit clicked();
}

Tf_verinfo::Tf_verinfo(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QString::fromUtf8("バージョン情報"));
    auto* l = new QVBoxLayout(this);
    auto sunken = [this](Qt::Alignment a) {
        auto* s = new QLabel(this);
        s->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        s->setAlignment(a);
        s->setTextFormat(Qt::PlainText);
        return s;
    };
    auto plain = [this](const char* text, Qt::Alignment a) {
        auto* s = new QLabel(QString::fromUtf8(text), this);
        s->setAlignment(a);
        return s;
    };
    auto value = [this] {
        auto* s = new QLabel(this);
        s->setTextFormat(Qt::PlainText);
        return s;
    };

    st_title = sunken(Qt::AlignCenter);
    QFont bold = st_title->font();
    bold.setBold(true);
    st_title->setFont(bold);
    l->addWidget(st_title);
    st_ver = sunken(Qt::AlignRight | Qt::AlignVCenter);
    l->addWidget(st_ver);

    auto* grid = new QGridLayout;
    grid->addWidget(plain("Firebird:", Qt::AlignRight | Qt::AlignVCenter), 0, 0);
    st_ver_firebird = value();
    grid->addWidget(st_ver_firebird, 0, 1);
    st_url_firebird = new TLinkLabel(this);
    grid->addWidget(st_url_firebird, 1, 0, 1, 2);
    grid->addWidget(plain("JV-Link:", Qt::AlignRight | Qt::AlignVCenter), 2, 0);
    st_ver_jvlink = value();
    grid->addWidget(st_ver_jvlink, 2, 1);
    st_url_jvlink = new TLinkLabel(this);
    grid->addWidget(st_url_jvlink, 3, 0, 1, 2);
    // Equal columns put the right-aligned captions and the left-aligned values on either side of
    // the middle.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    l->addLayout(grid);

    l->addWidget(plain("wrenhall WebSite", Qt::AlignCenter));
    st_url_wrenhall = new TLinkLabel(this);
    l->addWidget(st_url_wrenhall);
    st_url_qmark = new TLinkLabel(this);
    l->addWidget(st_url_qmark);
    l->addStretch(1);
    st_copyright = sunken(Qt::AlignCenter);
    l->addWidget(st_copyright);

    connect(st_url_firebird, &TLinkLabel::clicked, this, &Tf_verinfo::st_url_firebirdClick);
    connect(st_url_jvlink, &TLinkLabel::clicked, this, &Tf_verinfo::st_url_jvlinkClick);
    connect(st_url_wrenhall, &TLinkLabel::clicked, this, &Tf_verinfo::st_url_wrenhallClick);
    connect(st_url_qmark, &TLinkLabel::clicked, this, &Tf_verinfo::st_url_qmarkClick);

    // links is still null at this point, so the JV-Link version reads "?" until a later call finds
    // it set.
    FormShow(); // the size fits the texts
    // The client area is 312 x 213; longer addresses get what they need.
    setFixedSize(l->sizeHint().expandedTo(QSize(312, 213)));
    fit_to_screen(this);
}

Tf_verinfo::~Tf_verinfo()
{
    // Only the registered dialog clears the pointer.
    if (f_verinfo == this)
        f_verinfo = nullptr;
}

void Tf_verinfo::showEvent(QShowEvent* e)
{
    // Shows that come from the window system, such as a restore after minimising, do not refill
    // the texts.
    if (!e->spontaneous())
        FormShow();
    QDialog::showEvent(e);
}

void Tf_verinfo::FormShow()
{
    auto q = [](const std::string& s) { return QString::fromStdString(s); };
    st_title->setText(q(app_title));
    st_ver->setText(q(verinfo_version_text(QMARK_VERSION, exe_date_str())));
    st_ver_firebird->setText(q(fb_version_text(fb_client_version())));
    // The controls are missing when their creation failed at start-up.
    if (links && links->jvl1)
        st_ver_jvlink->setText(q(jvl_version_text(links->jvl1->version())));
    else
        st_ver_jvlink->setText(QStringLiteral("?"));
    const TSite& site = site_cfg();
    st_url_firebird->setText(q(site.url_engine));
    st_url_jvlink->setText(q(site.url_jvlink));
    st_url_wrenhall->setText(q(site.url_maker));
    st_url_qmark->setText(q(site.url_product));
    // The year is that of the current local date, read at each refill.
    st_copyright->setText(q(verinfo_copyright(now_local().date().year())));
}

void Tf_verinfo::open_caption(const QLabel* l)
{
    // Calling an empty std::function throws, so a click without a handler is ignored. The address
    // is read from the label at the click, so it is the one on screen.
    if (open_link)
        open_link(l->text().toStdString());
}

void Tf_verinfo::st_url_firebirdClick()
{
    open_caption(st_url_firebird);
}
void Tf_verinfo::st_url_jvlinkClick()
{
    open_caption(st_url_jvlink);
}
void Tf_verinfo::st_url_wrenhallClick()
{
    open_caption(st_url_wrenhall);
}
void Tf_verinfo::st_url_qmarkClick()
{
    open_caption(st_url_qmark);
}
