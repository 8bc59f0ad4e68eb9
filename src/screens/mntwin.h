#pragma once
#include <QMdiSubWindow>
#include <optional>
#include <string>

class QAction;
class QComboBox;
class QTableView;
class QToolBar;
class TMntDelegate;
class TMntModel;

// The table a name typed or chosen in the maintenance window opens: "CDCONV", "DBMNG", "TBMNG" or a
// TBNM of TBMNG, compared without case and surrounding blanks. The typed text itself never reaches
// a statement: only the listed name, or the stored name as a quoted identifier.
struct TMntTable {
    std::string table; // where posted changes are applied
    std::string sql; // the name as it enters "SELECT * FROM "
};
std::optional<TMntTable> mnt_table(const std::string& text);

// The table maintenance window: a grid over dm->scds_mnt in which every posted change goes to the
// database at once. An MDI child created on demand, at most one (f_mnt), freed when it closes.
class Tf_mnt : public QMdiSubWindow {
    Q_OBJECT
public:
    explicit Tf_mnt(QWidget* parent = nullptr);
    ~Tf_mnt() override;

    QToolBar* toolbar = nullptr;
    QComboBox* cb_tbnm = nullptr;
    QTableView* dbgrid = nullptr;
    TMntModel* mnt_model = nullptr;
    QToolBar* dbnavi = nullptr;
    QAction *nv_first = nullptr, *nv_prior = nullptr, *nv_next = nullptr, *nv_last = nullptr;
    QAction *nv_insert = nullptr, *nv_delete = nullptr, *nv_edit = nullptr, *nv_post = nullptr;
    QAction *nv_cancel = nullptr, *nv_refresh = nullptr;

public slots:
    // Opens the table the combo box names; any other text opens nothing.
    void cb_tbnmSelect();
    void cb_tbnmKeyPress(int key);

    void nv_firstClick();
    void nv_priorClick();
    void nv_nextClick();
    void nv_lastClick();
    void nv_insertClick();
    void nv_deleteClick();
    void nv_editClick();
    void nv_postClick();
    void nv_cancelClick();
    void nv_refreshClick();

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* obj, QEvent* e) override;

private:
    void go_row(int row);
    TMntDelegate* delegate_ = nullptr;
};

// The open maintenance window, null while none exists.
extern Tf_mnt* f_mnt;
