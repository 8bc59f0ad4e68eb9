#pragma once
#include <QDialog>
#include <QString>
#include <QStringList>

class QFileDialog;
class QListWidget;
class QPushButton;

// The tool-bar program list file beside the program: UTF-8, one full path per line.
QString tb_list_path();
// Its lines in file order (CR LF, LF or CR end a line; a last line break adds no empty line). A missing
// or unreadable file gives no lines.
QStringList tb_list_read(const QString& path);
// The file's bytes for a list: each item followed by CR LF; no items, no bytes.
QByteArray tb_list_bytes(const QStringList& items);

// The tool-bar program list dialog: edits the programs the main window adds as tool buttons at its
// next start. Created once and kept; every show reloads the list from the file.
class Tf_toolbar : public QDialog {
    Q_OBJECT
public:
    explicit Tf_toolbar(QWidget* owner = nullptr);
    ~Tf_toolbar() override;

    void FormShow();
    // The list as shown, in order.
    QStringList items() const;

    QListWidget* lb_toolbar = nullptr;
    QPushButton* bbtn_add = nullptr;
    QPushButton* bbtn_del = nullptr;
    QPushButton* bbtn_ok = nullptr;
    QPushButton* bbtn_cancel = nullptr;
    QFileDialog* od_file = nullptr;

public slots:
    void bbtn_addClick();
    void bbtn_delClick();
    void bbtn_okClick();

protected:
    void showEvent(QShowEvent* e) override;
};

extern Tf_toolbar* f_toolbar;
