#include "shell/jvl_dialog.h"

#include "common/msgbox.h"
#include "platform/jvlink.h"
#include "screens/screenfit.h"
#include "shell/cursor.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

namespace {

// What the control stores: 1 to 64 printable ASCII characters without blanks.
bool key_ok(const QString& k)
{
    QString t = k.trimmed();
    if (t.isEmpty() || t.size() > 64)
        return false;
    for (QChar c : t)
        if (c.unicode() < 0x21 || c.unicode() > 0x7e)
            return false;
    return true;
}

std::optional<std::string> ask_service_key(const std::string& current)
{
    // Widgets live on the UI thread only; the update thread never opens this dialog.
    if (!qApp || QThread::currentThread() != qApp->thread())
        return std::nullopt;
    cursor_default();
    QDialog d;
    d.setObjectName("jvl_dialog");
    fit_to_screen(&d);
    d.setWindowTitle(QString::fromUtf8("JV-Link設定"));
    auto* lay = new QVBoxLayout(&d);
    lay->addWidget(new QLabel(QString::fromUtf8("サービスキー"), &d));
    auto* key = new QLineEdit(QString::fromStdString(current), &d);
    key->setObjectName("e_servicekey");
    key->setMaxLength(64);
    lay->addWidget(key);
    auto* bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    lay->addWidget(bb);
    QPushButton* ok = bb->button(QDialogButtonBox::Ok);
    auto check = [=] { ok->setEnabled(key_ok(key->text())); };
    QObject::connect(key, &QLineEdit::textChanged, &d, check);
    check();
    QObject::connect(bb, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(bb, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    if (d.exec() != QDialog::Accepted)
        return std::nullopt;
    return key->text().trimmed().toStdString();
}

} // namespace

void install_jvl_dialog()
{
    TJVLink::set_ui_hook(ask_service_key);
}
