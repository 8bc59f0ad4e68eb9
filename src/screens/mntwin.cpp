#include "screens/mntwin.h"

#include "common/dm.h"
#include "common/helpers.h"
#include "common/msgbox.h"
#include "common/settings.h"
#include "common/sqlexec.h"
#include "screens/mdichild.h"
#include "screens/mntmodel.h"
#include "screens/tbname.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

Tf_mnt* f_mnt = nullptr;

// Knows the grid's open editor, so a post from the navigator takes in what is being typed.
class TMntDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& opt, const QModelIndex& idx) const override
    {
        QWidget* e = QStyledItemDelegate::createEditor(parent, opt, idx);
        editor_ = e;
        return e;
    }
    void commit()
    {
        if (QWidget* e = editor_.data()) {
            emit commitData(e);
            emit closeEditor(e, QAbstractItemDelegate::NoHint);
        }
        editor_ = nullptr;
    }
    void discard()
    {
        if (QWidget* e = editor_.data())
            emit closeEditor(e, QAbstractItemDelegate::RevertModelCache);
        editor_ = nullptr;
    }

private:
    mutable QPointer<QWidget> editor_;
};

namespace {

const char* const listed[] = { "CDCONV", "DBMNG", "TBMNG" };

} // namespace

std::optional<TMntTable> mnt_table(const std::string& text)
{
    const QString want = QString::fromStdString(text).trimmed();
    if (want.isEmpty())
        return std::nullopt;
    for (const char* n : listed)
        if (want.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
            return TMntTable { n, n };
    if (!dm)
        return std::nullopt;
    // Compared here, not in SQL: the typed text takes no part in any statement.
    fb::Query q(&dm->sc_main);
    if (!open_sql(q, "SELECT TBNM FROM TBMNG ORDER BY TBNO"))
        return std::nullopt;
    for (const fb::Row& r : q.rows()) {
        if (!r.empty() && r[0] && QString::fromStdString(*r[0]).trimmed().compare(want, Qt::CaseInsensitive) == 0) {
            std::string stored = QString::fromStdString(*r[0]).trimmed().toStdString();
            return TMntTable { ascii_upper(stored), tbnm_ident(stored) };
        }
    }
    return std::nullopt;
}

Tf_mnt::Tf_mnt(QWidget* parent)
    : QMdiSubWindow(parent)
{
    f_mnt = this;
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromUtf8("メンテナンス"));

    auto* body = new QWidget(this);
    auto* lay = new QVBoxLayout(body);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    toolbar = new QToolBar(body);
    cb_tbnm = new QComboBox(toolbar);
    cb_tbnm->setEditable(true);
    // Typed names are never added to the list, and no completion changes what was typed.
    cb_tbnm->setInsertPolicy(QComboBox::NoInsert);
    cb_tbnm->setCompleter(nullptr);
    cb_tbnm->addItems({ "CDCONV", "DBMNG", "TBMNG" });
    cb_tbnm->setCurrentIndex(-1);
    cb_tbnm->setFixedWidth(145);
    toolbar->addWidget(cb_tbnm);
    connect(cb_tbnm, &QComboBox::activated, this, [this](int) { cb_tbnmSelect(); });
    // Typed keys arrive at the combo box, which has the focus, and it hands them to its line edit
    // directly: Enter is taken where it arrives.
    cb_tbnm->installEventFilter(this);
    cb_tbnm->lineEdit()->installEventFilter(this);
    lay->addWidget(toolbar);

    dbgrid = new QTableView(body);
    mnt_model = new TMntModel(
        dm->scds_mnt, [] { return dm->scds_mntAfterPost(dm->scds_mnt); }, this);
    dbgrid->setModel(mnt_model);
    delegate_ = new TMntDelegate(dbgrid);
    dbgrid->setItemDelegate(delegate_);
    dbgrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
        | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    dbgrid->setSelectionBehavior(QAbstractItemView::SelectItems);
    dbgrid->setSelectionMode(QAbstractItemView::SingleSelection);
    dbgrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    dbgrid->installEventFilter(this);
    // Leaving a row posts it, as a data grid does; arriving at a new row does not post it yet.
    connect(dbgrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this](const QModelIndex& cur, const QModelIndex&) {
            if (cur.isValid() && cur.row() == mnt_model->new_row())
                return;
            mnt_model->post();
        });
    lay->addWidget(dbgrid, 1);

    dbnavi = new QToolBar(body);
    dbnavi->setIconSize(QSize(16, 16));
    auto add = [&](QStyle::StandardPixmap img, const char* glyph, const char* hint, void (Tf_mnt::*slot)()) {
        QAction* a = img != QStyle::SP_CustomBase ? dbnavi->addAction(style()->standardIcon(img), QString())
                                                  : dbnavi->addAction(QString::fromUtf8(glyph));
        a->setToolTip(QString::fromUtf8(hint));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    const auto none = QStyle::SP_CustomBase;
    nv_first = add(QStyle::SP_MediaSkipBackward, "", "先頭レコード", &Tf_mnt::nv_firstClick);
    nv_prior = add(QStyle::SP_MediaSeekBackward, "", "前のレコード", &Tf_mnt::nv_priorClick);
    nv_next = add(QStyle::SP_MediaSeekForward, "", "次のレコード", &Tf_mnt::nv_nextClick);
    nv_last = add(QStyle::SP_MediaSkipForward, "", "最終レコード", &Tf_mnt::nv_lastClick);
    nv_insert = add(none, "＋", "レコードの挿入", &Tf_mnt::nv_insertClick);
    nv_delete = add(none, "－", "レコードの削除", &Tf_mnt::nv_deleteClick);
    nv_edit = add(none, "▲", "レコードの編集", &Tf_mnt::nv_editClick);
    nv_post = add(QStyle::SP_DialogApplyButton, "", "編集の確定", &Tf_mnt::nv_postClick);
    nv_cancel = add(QStyle::SP_DialogCancelButton, "", "編集のキャンセル", &Tf_mnt::nv_cancelClick);
    nv_refresh = add(QStyle::SP_BrowserReload, "", "データの再表示", &Tf_mnt::nv_refreshClick);
    lay->addWidget(dbnavi);

    setWidget(body);
    resize(640, 480);
}

Tf_mnt::~Tf_mnt()
{
    if (f_mnt == this)
        f_mnt = nullptr;
}

void Tf_mnt::cb_tbnmSelect()
{
    const QString text = cb_tbnm->currentText();
    if (text.isEmpty())
        return;
    std::optional<TMntTable> t = mnt_table(text.toStdString());
    if (!t)
        return;
    // A listed name is shown as listed, so the box's own end of editing finds nothing more to open.
    const int listed_at = cb_tbnm->findText(QString::fromStdString(t->table));
    if (listed_at >= 0)
        cb_tbnm->setCurrentIndex(listed_at);
    delegate_->discard();
    open_cds_sql(dm->scds_mnt, "SELECT * FROM " + t->sql);
    dm->scds_mnt.set_update_table(t->table, tb_key_cnt(t->table));
    mnt_model->refresh();
}

void Tf_mnt::cb_tbnmKeyPress(int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        cb_tbnmSelect();
}

void Tf_mnt::go_row(int row)
{
    if (row < 0 || row >= mnt_model->rowCount())
        return;
    int col = std::max(dbgrid->currentIndex().column(), 0);
    dbgrid->setCurrentIndex(mnt_model->index(row, col));
}

void Tf_mnt::nv_firstClick()
{
    go_row(0);
}

void Tf_mnt::nv_priorClick()
{
    go_row(dbgrid->currentIndex().isValid() ? dbgrid->currentIndex().row() - 1 : 0);
}

void Tf_mnt::nv_nextClick()
{
    go_row(dbgrid->currentIndex().isValid() ? dbgrid->currentIndex().row() + 1 : 0);
}

void Tf_mnt::nv_lastClick()
{
    mnt_model->fetch_all(); // the table is read in steps: the last record comes with the last step
    go_row(mnt_model->rowCount() - 1);
}

void Tf_mnt::nv_insertClick()
{
    if (!dm->scds_mnt.active())
        return;
    delegate_->commit();
    mnt_model->post();
    int r = mnt_model->append_row();
    if (r < 0)
        return;
    dbgrid->setCurrentIndex(mnt_model->index(r, 0));
    dbgrid->setFocus();
}

void Tf_mnt::nv_deleteClick()
{
    QModelIndex cur = dbgrid->currentIndex();
    if (!cur.isValid())
        return;
    if (msg_box("レコードを削除しますか？") != 1)
        return;
    delegate_->discard();
    mnt_model->remove_row(cur.row());
}

void Tf_mnt::nv_editClick()
{
    QModelIndex cur = dbgrid->currentIndex();
    if (cur.isValid())
        dbgrid->edit(cur);
}

void Tf_mnt::nv_postClick()
{
    delegate_->commit();
    mnt_model->post();
}

void Tf_mnt::nv_cancelClick()
{
    delegate_->discard();
    mnt_model->cancel();
}

void Tf_mnt::nv_refreshClick()
{
    if (!dm->scds_mnt.active())
        return;
    delegate_->commit();
    mnt_model->post();
    int row = dbgrid->currentIndex().row();
    open_cds_sql(dm->scds_mnt, dm->scds_mnt.command_text());
    mnt_model->refresh();
    while (row >= mnt_model->rowCount() && mnt_model->canFetchMore(QModelIndex()))
        mnt_model->fetchMore(QModelIndex());
    go_row(std::min(row, mnt_model->rowCount() - 1));
}

void Tf_mnt::closeEvent(QCloseEvent* e)
{
    TChildPlace p = mdi_child_bounds(this);
    QMdiSubWindow::closeEvent(e);
    if (!e->isAccepted())
        return;
    delegate_->discard();
    dm->scds_mnt.close(); // the table is no longer held
    mnt_model->refresh();
    settings_edit([&](TSettings& s) {
        mdi_child_store(p, s.mnt_left, s.mnt_top, s.mnt_width, s.mnt_height);
    });
}

bool Tf_mnt::eventFilter(QObject* obj, QEvent* e)
{
    if (e->type() != QEvent::KeyPress)
        return QMdiSubWindow::eventFilter(obj, e);
    auto* k = static_cast<QKeyEvent*>(e);
    if (obj == cb_tbnm || obj == cb_tbnm->lineEdit()) {
        // Enter opens the table once; the combo box itself would also act on it.
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            cb_tbnmKeyPress(k->key());
            return true;
        }
    } else if (obj == dbgrid) {
        if (k->key() == Qt::Key_Insert && k->modifiers() == Qt::NoModifier) {
            nv_insertClick();
            return true;
        }
        if (k->key() == Qt::Key_Delete && k->modifiers() == Qt::ControlModifier) {
            nv_deleteClick();
            return true;
        }
    }
    return QMdiSubWindow::eventFilter(obj, e);
}
