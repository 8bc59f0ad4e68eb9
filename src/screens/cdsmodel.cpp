#include "screens/cdsmodel.h"

#include <limits>

TCdsModel::TCdsModel(const ClientDataSet& ds, QObject* parent)
    : QAbstractTableModel(parent)
    , cds_(ds)
{
    refresh();
}

void TCdsModel::refresh()
{
    beginResetModel();
    read_shape();
    endResetModel();
}

void TCdsModel::read_shape()
{
    if (cds_.active()) {
        rows_ = (int)std::min<size_t>(cds_.row_count(), (size_t)std::numeric_limits<int>::max());
        cols_ = (int)cds_.columns().size();
    } else {
        rows_ = cols_ = 0;
    }
    titles_.clear();
    for (int c = 0; c < cols_; ++c)
        titles_ << QString::fromStdString(cds_.columns()[c].name);
}

const fb::Value* TCdsModel::cell(const QModelIndex& index) const
{
    if (!index.isValid())
        return nullptr;
    size_t r = (size_t)index.row();
    size_t c = (size_t)index.column();
    if (!cds_.active() || r >= cds_.row_count() || c >= cds_.columns().size())
        return nullptr;
    return &cds_.row(r)[c];
}

int TCdsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows_;
}

int TCdsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : cols_;
}

QVariant TCdsModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    const fb::Value* v = cell(index);
    if (!v || !*v)
        return QVariant(); // NULL shows as an empty cell
    return QString::fromStdString(**v);
}

QVariant TCdsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (role == Qt::DisplayRole && section >= 0 && section < titles_.size())
            return titles_[section];
        return QVariant();
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags TCdsModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}
