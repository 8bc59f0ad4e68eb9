#include "screens/mntmodel.h"

#include "common/sqlexec.h"

TMntModel::TMntModel(ClientDataSet& ds, ApplyFn apply, QObject* parent)
    : TCdsModel(ds, parent)
    , ds_(ds)
    , apply_(std::move(apply))
{
    refresh();
}

void TMntModel::refresh()
{
    ResetScope r(*this);
    new_row_ = -1;
    read_shape();
}

void TMntModel::take_shape()
{
    refresh();
}

QVariant TMntModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    std::string_view t;
    if (cell(index, t))
        return QString::fromUtf8(t.data(), (qsizetype)t.size());
    return role == Qt::EditRole && has_cell(index) ? QVariant(QString()) : QVariant();
}

Qt::ItemFlags TMntModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemNeverHasChildren;
}

bool TMntModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !ds_.active())
        return false;
    if ((size_t)index.row() >= ds_.row_count() || index.column() >= cols_)
        return false;
    QString text = value.toString();
    fb::Value v;
    if (!text.isEmpty())
        v = text.toStdString();
    ds_.set_value((size_t)index.row(), index.column(), v);
    emit dataChanged(index, index, { Qt::DisplayRole, Qt::EditRole });
    return true;
}

int TMntModel::append_row()
{
    if (!ds_.active() || cols_ == 0)
        return -1;
    beginInsertRows(QModelIndex(), rows_, rows_);
    ds_.append_row();
    new_row_ = rows_++;
    endInsertRows();
    return new_row_;
}

bool TMntModel::canFetchMore(const QModelIndex& parent) const
{
    // a new row stays the last one until it is posted
    return new_row_ < 0 && TCdsModel::canFetchMore(parent);
}

bool TMntModel::untouched(int row) const
{
    if (row < 0 || (size_t)row >= ds_.row_count())
        return false;
    for (const fb::Value& v : ds_.row((size_t)row))
        if (v)
            return false;
    return true;
}

int TMntModel::post()
{
    if (new_row_ >= 0) {
        int r = new_row_;
        new_row_ = -1;
        if (untouched(r)) {
            beginRemoveRows(QModelIndex(), r, r);
            ds_.delete_row((size_t)r);
            --rows_;
            endRemoveRows();
        }
    }
    if (!ds_.active() || ds_.change_count() == 0)
        return 0;
    return apply_and_settle();
}

void TMntModel::remove_row(int row)
{
    if (row < 0 || row >= rows_ || !ds_.active())
        return;
    if (row == new_row_) {
        new_row_ = -1;
    } else if (new_row_ >= 0 && untouched(new_row_)) {
        // an empty new row elsewhere is not written with the delete
        int r = new_row_;
        new_row_ = -1;
        beginRemoveRows(QModelIndex(), r, r);
        ds_.delete_row((size_t)r);
        --rows_;
        endRemoveRows();
        if (r < row)
            --row;
    } else if (new_row_ > row) {
        --new_row_;
    }
    beginRemoveRows(QModelIndex(), row, row);
    ds_.delete_row((size_t)row);
    --rows_;
    endRemoveRows();
    if (ds_.change_count() == 0)
        return;
    apply_and_settle();
}

int TMntModel::apply_and_settle()
{
    int refused = apply_ ? apply_() : ds_.apply_updates(-1);
    if (refused > 0) {
        // A row may have changed or gone meanwhile: show what the database holds.
        open_cds_sql(ds_, ds_.command_text());
        take_shape();
    } else if ((int)ds_.row_count() != rows_) {
        take_shape();
    }
    return refused;
}

void TMntModel::cancel()
{
    if (new_row_ >= 0) {
        int r = new_row_;
        new_row_ = -1;
        beginRemoveRows(QModelIndex(), r, r);
        ds_.delete_row((size_t)r);
        --rows_;
        endRemoveRows();
    }
    if (ds_.active() && ds_.change_count() > 0) {
        open_cds_sql(ds_, ds_.command_text());
        take_shape();
    }
}
