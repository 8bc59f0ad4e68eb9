#pragma once
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// The data set-up dialog: asks from which date the provider's past data is fetched and records the
// request; the update thread runs the set-up pass when it next starts.
class Tf_setup : public QDialog {
    Q_OBJECT
public:
    explicit Tf_setup(QWidget* owner = nullptr);

    void FormShow();
    void bbtn_okClick();

    QLineEdit* e_setup_from_dttm = nullptr;
    QPushButton* bbtn_ok = nullptr;
    QPushButton* bbtn_cancel = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
};

extern Tf_setup* f_setup;

// The modal result as the callers test it: 1 OK, 2 Cancel (QDialog's own Rejected is 0).
int modal_result(int exec_result);
