#pragma once
#include "screens/sqlhistory.h"

#include <QMdiSubWindow>
#include <QStringList>
#include <memory>

class QAction;
class QFileDialog;
class QPlainTextEdit;
class QSplitter;
class QTableView;
class QToolBar;
class TCdsModel;

// The statements of a memo, in the order they run: lines beginning with "/*" are left out, the other
// lines are joined with nothing in between, and a statement ends on a line that leaves it holding a
// ";" (which is sent with it) or on the last line. Blanks and control characters are trimmed; a
// statement with nothing else is not sent.
QStringList sql_statements(const QString& memo);
// Whether a statement is opened as a query (its first six characters, in any case, are "SELECT").
bool sql_is_select(const QString& stmt);

// The SQL search window: a statement memo over the result grid of dm->scds_sql, with a ring of history
// files. An MDI child created on demand, at most one (f_sql), freed when it closes.
class Tf_sql : public QMdiSubWindow {
    Q_OBJECT
public:
    explicit Tf_sql(QWidget* parent = nullptr);
    ~Tf_sql() override;

    // Runs the memo's statements: queries through open_cds_sql into the grid, the others through
    // exec_sql; a run that executed any statement is kept in the history.
    void run_sql();

    // The position in the history the memo shows (0: none).
    int history_pos() const { return hist_.position(); }

    // An export or print of the result runs (it reads the statement again and handles events
    // meanwhile): running, clearing and closing are refused with a message until it ends.
    bool output_running = false;
    // Shows the refusal when an export or print runs; true then.
    bool refused_while_output();

    QToolBar* toolbar = nullptr;
    QAction *tb_go = nullptr, *tb_prev = nullptr, *tb_next = nullptr, *tb_clr = nullptr;
    QAction *tb_open = nullptr, *tb_save = nullptr;
    QPlainTextEdit* m_sql = nullptr;
    QSplitter* split = nullptr;
    QTableView* dbg_rslt = nullptr;
    TCdsModel* rslt_model = nullptr;
    QFileDialog* od_sql = nullptr;
    QFileDialog* sd_sql = nullptr;

public slots:
    void tb_goClick();
    void tb_prevClick();
    void tb_nextClick();
    void tb_clrClick();
    void tb_openClick();
    void tb_saveClick();

protected:
    void closeEvent(QCloseEvent* e) override;
    // F5 to F10 reach the window whichever of its controls has the focus.
    bool eventFilter(QObject* obj, QEvent* e) override;

private:
    void show_text(const std::optional<QString>& text);
    // Runs cmd now, or after the fetch step that is waiting for the lock (a step never re-enters).
    bool deferred_while_fetching(void (Tf_sql::*cmd)());
    TSqlHistory hist_;
};

// The open SQL search window, null while none exists.
extern Tf_sql* f_sql;
