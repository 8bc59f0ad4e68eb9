#pragma once
#include <QDialog>
#include <functional>
#include <string>

class QComboBox;
class QLineEdit;
class QPushButton;

// Registers, reconfigures or removes the ODBC data source through which other applications read the
// database, and tests a connection through it. Created once; every show resets the database and the
// password fields and checks that the Firebird ODBC driver is installed.
class Tf_odbc : public QDialog {
    Q_OBJECT
public:
    explicit Tf_odbc(QWidget* owner = nullptr);

    void FormShow();
    void bbtn_goClick();
    void bbtn_testconnectClick();

    QLineEdit* e_dsn = nullptr;
    QLineEdit* e_driver = nullptr;
    QLineEdit* e_db = nullptr;
    QLineEdit* e_user = nullptr;
    QLineEdit* e_pswd = nullptr;
    QComboBox* cb_op = nullptr;
    QPushButton* bbtn_go = nullptr;
    QPushButton* bbtn_testconnect = nullptr;
    QPushButton* bbtn_close = nullptr;

    // This dialog's boxes are plain information and OK/Cancel boxes of Qt, not msg_box; tests replace
    // them. Under QMARK_MSGBOX=stderr they print and a question answers Cancel.
    std::function<void(const std::string& text)> info_box;
    std::function<bool(const std::string& text)> confirm_box;

protected:
    void showEvent(QShowEvent* e) override;
};

extern Tf_odbc* f_odbc;
