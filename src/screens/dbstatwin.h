#pragma once
#include <QMdiSubWindow>
#include <QString>
#include <QTimer>
#include <string>

class QAction;
class QTableWidget;
class QToolBar;

// A row count as the list shows it: digit groups with the locale's separator, right-aligned in at
// least ten characters; text that is not a whole number counts as 0.
QString dbstat_count_text(const std::string& cnt);
// The statement for one table's figures, by the flags of its TBSTATF (character 2: DATMKDT,
// character 3: OPDT).
std::string dbstat_sql(const std::string& tbnm, const std::string& tbstatf);

// The database status window: for every table TBMNG marks, its row count, latest creation date and
// race-date range, filled one table at a time on the second connection. An MDI child created on
// demand, at most one (f_dbstat), freed when it closes.
class Tf_dbstat : public QMdiSubWindow {
    Q_OBJECT
public:
    explicit Tf_dbstat(QWidget* parent = nullptr);
    ~Tf_dbstat() override;

    // Fills the list from the start. Events are handled between tables: a refresh asked for meanwhile
    // takes over, and abort, a quit or closing the window end this one before the next table.
    void refresh_dbstat();

    QToolBar* toolbar = nullptr;
    QAction* tb_refresh = nullptr;
    QAction* tb_abort = nullptr;
    QTableWidget* lv_dbstat = nullptr;
    QTimer tm_dbstat;

public slots:
    void tm_dbstatTimer();
    void tb_refreshClick();
    void tb_abortClick();

protected:
    void showEvent(QShowEvent* e) override; // FormShow
    void closeEvent(QCloseEvent* e) override; // FormClose
    // F5 reaches the window whichever of its controls has the focus (FormKeyDown).
    bool eventFilter(QObject* obj, QEvent* e) override;

private:
    bool shown_ = false;
    bool closing_ = false;
    unsigned gen_ = 0; // which refresh owns the list
};

// The open status window, null while none exists.
extern Tf_dbstat* f_dbstat;
// Set by the abort button, cleared by each refresh.
extern bool dbstat_abort_f;
