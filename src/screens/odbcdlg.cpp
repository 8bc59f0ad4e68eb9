#include "screens/odbcdlg.h"

#include "common/appstate.h"
#include "common/msgbox.h"
#include "common/settings.h"
#include "platform/odbcinst.h"
#include "screens/screenfit.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

Tf_odbc* f_odbc = nullptr;

namespace {

QString u(const char* s)
{
    return QString::fromUtf8(s);
}

std::string text_of(const QLineEdit* e)
{
    return e->text().toStdString();
}

} // namespace

Tf_odbc::Tf_odbc(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(u("ODBC設定"));
    auto* l = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto edit = [&](const char* label, const char* initial) {
        auto* e = new QLineEdit(u(initial), this);
        e->setInputMethodHints(Qt::ImhPreferLatin); // half-width input
        e->setMinimumWidth(280);
        form->addRow(u(label), e);
        return e;
    };
    e_dsn = edit("DSN(データソース名)：", "FB_QMARK");
    e_driver = edit("ドライバ：", "Firebird/InterBase(r) driver");
    e_db = edit("データベース：", "");
    e_user = edit("ユーザー(アカウント)：", "SYSDBA");
    e_pswd = edit("パスワード：", "");
    e_pswd->setEchoMode(QLineEdit::Password);
    e_pswd->setStyleSheet(QStringLiteral("lineedit-password-character: 42;")); // shown as "*"
    cb_op = new QComboBox(this);
    // in the installer's request order: item i is request i + 1
    for (const char* item : { "ユーザーDSNの追加", "ユーザーDSNの構成", "ユーザーDSNの削除", "システムDSNの追加",
             "システムDSNの構成", "システムDSNの削除" })
        cb_op->addItem(u(item));
    form->addRow(u("設定操作："), cb_op);
    l->addLayout(form);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    bbtn_go = new QPushButton(u("実行"), this);
    bbtn_testconnect = new QPushButton(u("テスト接続"), this);
    bbtn_close = new QPushButton(u("閉じる(&C)"), this);
    buttons->addWidget(bbtn_go);
    buttons->addWidget(bbtn_testconnect);
    buttons->addWidget(bbtn_close);
    l->addLayout(buttons);
    setFixedSize(l->sizeHint());

    connect(bbtn_go, &QPushButton::clicked, this, &Tf_odbc::bbtn_goClick);
    connect(bbtn_testconnect, &QPushButton::clicked, this, &Tf_odbc::bbtn_testconnectClick);
    connect(bbtn_close, &QPushButton::clicked, this, &QDialog::reject);

    info_box = [this](const std::string& text) {
        if (msg_box_stderr_mode()) {
            std::fprintf(stderr, "[message] %s\n", text.c_str());
            return;
        }
        QMessageBox::information(this, u(app_title), QString::fromStdString(text));
    };
    confirm_box = [this](const std::string& text) {
        if (msg_box_stderr_mode()) {
            std::fprintf(stderr, "[confirm -> Cancel] %s\n", text.c_str());
            return false;
        }
        return QMessageBox::question(this, u(app_title), QString::fromStdString(text),
                   QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel)
            == QMessageBox::Ok;
    };
    fit_to_screen(this);
}

void Tf_odbc::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // after the dialog has appeared, so that the driver question shows above it
    if (!e->spontaneous())
        QTimer::singleShot(0, this, [this] {
            if (isVisible())
                FormShow();
        });
}

void Tf_odbc::FormShow()
{
    // the default database location, not the configured database path
    e_db->setText(QString::fromStdString(app_dir + "DB/QMDB.FDB"));
    e_pswd->setText(QString::fromStdString(settings_snapshot().fb_pswd));

    if (odbc::driver_installed(text_of(e_driver)))
        return;
    if (confirm_box(
            "Firebird用のODBCドライバがインストールされていないようです。\nODBCドライバのインストールを行いますか？")) {
        // No driver installer ships with the program on Linux, and none is started from its folder.
        info_box("Firebird用ODBCドライバのインストーラを起動できません。\n"
                 "FirebirdプロジェクトのODBCドライバ(libOdbcFb.so)をインストールし、「"
            + text_of(e_driver) + "」の名前でodbcinst.iniに登録してください。");
    } else {
        info_box("Firebird用のODBCドライバがインストールされるまで、ODBCの設定はできません。");
    }
}

void Tf_odbc::bbtn_goClick()
{
    if (!confirm_box(cb_op->currentText().toStdString() + "を行います。よろしいですか？"))
        return;
    auto req = static_cast<odbc::Request>(cb_op->currentIndex() + 1);
    // No password in the data source: its files are plain text (the system one readable by every
    // user); the test connection and every client give it when they connect.
    std::vector<odbc::Attr> keys { { "Database", text_of(e_db) }, { "UID", text_of(e_user) } };
    switch (odbc::dsn_operation(req, text_of(e_driver), text_of(e_dsn), keys)) {
    case odbc::Outcome::added:
        info_box("ODBCのDSN設定を追加しました。");
        break;
    case odbc::Outcome::removed:
        info_box("ODBCのDSN設定を削除しました。");
        break;
    case odbc::Outcome::configured:
        break;
    case odbc::Outcome::config_failed:
        info_box("ODBCのDSN設定に失敗しました。");
        break;
    case odbc::Outcome::name_write_failed:
        info_box("DSN設定のINIファイル書き込みに失敗しました。");
        break;
    case odbc::Outcome::name_remove_failed:
        info_box("DSN設定のINIファイル削除に失敗しました。");
        break;
    }
}

void Tf_odbc::bbtn_testconnectClick()
{
    std::string dsn = text_of(e_dsn);
    odbc::ConnectResult r = odbc::test_connect(dsn, text_of(e_user), text_of(e_pswd));
    if (r.ok)
        info_box(dsn + "への接続に成功しました。");
    else if (r.error.empty())
        info_box(dsn + "への接続に失敗しました。");
    else
        info_box(dsn + "への接続に失敗しました。\n" + r.error);
}
