/*
 * Hands an address to the desktop only after a strict parse finds an http or https scheme and a
 * host.
 */
#include "shell/openurl.h"

#include "common/msgbox.h"

#include <QDesktopServices>
#include <QUrl>

bool open_url_allowed(const std::string& target)
{
    QUrl u(QString::fromStdString(target), QUrl::StrictMode);
    // QUrl lower-cases the scheme, so upper-case HTTP passes too.
    return u.isValid() && (u.scheme() == "http" || u.scheme() == "https") && !u.host().isEmpty();
}

void open_url(const std::string& target)
{
    if (!open_url_allowed(target) || !QDesktopServices::openUrl(QUrl(QString::fromStdString(target))))
        msg_box("ブラウザを表示できません。");
}
