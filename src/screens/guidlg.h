#pragma once
#include <QComboBox>
#include <QDialog>
#include <string>

class QLineEdit;
class QListWidget;
class QMdiArea;
class QPushButton;

// The horse-name box: its drop-down button toggles the query builder's pick list instead of showing
// items of its own.
class THsnmCombo : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void showPopup() override { emit drop_down(); }
signals:
    void drop_down();
};

// A table item: the Japanese name, blanks, ":" and the table name. The list shows only the name and
// keeps the whole item as its data.
std::string gui_table_item(const std::string& tbnmj, const std::string& tbnm);
// A pick-list item: the name at 19 bytes, the birth year, blanks, ":" and the BLDNO.
std::string gui_horse_item(const std::string& hsnm, const std::string& bthdt, const std::string& bldno);

// The query-builder search: a table, a horse, a date range, a racecourse and a race number make one
// SELECT, which the SQL search window shows and runs. Created once and kept; stays on top and open.
class Tf_gui : public QDialog {
    Q_OBJECT
public:
    explicit Tf_gui(QWidget* parent = nullptr);
    ~Tf_gui() override;

    // Where the SQL search window is created when it does not exist.
    QMdiArea* mdi = nullptr;

    QComboBox* cb_tbnm = nullptr;
    THsnmCombo* cb_hsnm = nullptr;
    QLineEdit* me_sopdt = nullptr;
    QLineEdit* me_eopdt = nullptr;
    QComboBox* cb_rcoursecd = nullptr;
    QComboBox* cb_rno = nullptr;
    QLineEdit* e_bldno = nullptr; // the picked horse's BLDNO, never shown
    QListWidget* lb_hsnm = nullptr;
    QWidget* p_bottom = nullptr;
    QPushButton* bbtn_ok = nullptr;
    QPushButton* bbtn_cancel = nullptr;

    // A date field's digits (YYYYMMDD as far as typed), empty when nothing is typed.
    static std::string date_text(const QLineEdit* e);

public slots:
    void FormShow();
    void FormClick();
    void cb_tbnmSelect();
    void cb_rcoursecdSelect();
    void cb_hsnmDropDown();
    void cb_hsnmChange();
    void lb_hsnmClick();
    void bbtn_okClick();
    void bbtn_cancelClick();

protected:
    void showEvent(QShowEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
};

extern Tf_gui* f_gui;
