#pragma once
#include <QMdiSubWindow>
#include <QString>

class QAction;
class QFileDialog;
class QPlainTextEdit;
class QToolBar;

// Today's log file of the program (the layout of write_log) for the current clock.
QString today_log_path();

// The log viewer: today's log file when it opens, any other log file through its button. It only
// reads; the memo can be edited but is never saved. An MDI child created on demand, at most one
// (f_log), freed when it closes.
class Tf_log : public QMdiSubWindow {
    Q_OBJECT
public:
    explicit Tf_log(QWidget* parent = nullptr);
    ~Tf_log() override;

    // Replaces the memo's text with the whole file; false (memo unchanged) when it cannot be read.
    bool load_file(const QString& path);

    QToolBar* toolbar = nullptr;
    QAction* tb_go = nullptr;
    QPlainTextEdit* m_log = nullptr;
    QFileDialog* od_log = nullptr;

public slots:
    void tb_goClick();

protected:
    void showEvent(QShowEvent* e) override; // FormShow, on the first show only
    void closeEvent(QCloseEvent* e) override; // FormClose

private:
    bool shown_ = false;
};

// The open log viewer, null while none exists.
extern Tf_log* f_log;
