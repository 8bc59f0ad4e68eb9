/*
 * Presents a ClientDataSet as a Qt table that grows as views ask for more. The row count, column
 * count and titles are a snapshot taken by refresh, while cell text is read from the dataset on
 * demand. Rows fetched later join the snapshot through fetchMore, which announces them as an
 * insert.
 */
#include "screens/cdsmodel.h"

#include <limits>

TCdsModel::TCdsModel(ClientDataSet& ds, QObject* parent)
    : QAbstractTableModel(parent)
    , cds_(ds)
{
    cds_.set_released_hook([this] { refresh(); });
    refresh();
}

TCdsModel::~TCdsModel()
{
    // The hook captures this, so leaving it set would let the dataset call a destroyed model.
    cds_.set_released_hook(nullptr);
}

void TCdsModel::refresh()
{
    ResetScope r(*this);
    read_shape();
}

void TCdsModel::read_shape()
{
    if (cds_.active()) {
        // Qt counts rows in int, so a larger size is capped before the cast.
        rows_ = (int)std::min<size_t>(cds_.row_count(), (size_t)std::numeric_limits<int>::max());
        cols_ = (int)cds_.columns().size();
    } else {
        rows_ = cols_ = 0;
    }
    titles_.clear();
    for (int c = 0; c < cols_; ++c)
        titles_ << QString::fromStdString(cds_.columns()[c].name);
}

bool TCdsModel::has_cell(const QModelIndex& index) const
{
    // Checked against the dataset's present size, not the snapshot, since the two can differ
    // between refreshes.
    return index.isValid() && cds_.active() && (size_t)index.row() < cds_.row_count()
        && (size_t)index.column() < cds_.columns().size();
}

bool TCdsModel::cell(const QModelIndex& index, std::string_view& text) const
{
    text = std::string_view();
    return has_cell(index) && cds_.value((size_t)index.row(), (size_t)index.column(), text);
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
    std::string_view t;
    if (!cell(index, t))
        return QVariant(); // NULL shows as an empty cell
    // The length is passed because a string_view need not end in a zero byte.
    return QString::fromUtf8(t.data(), (qsizetype)t.size());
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

bool TCdsModel::canFetchMore(const QModelIndex& parent) const
{
    // A view handling a reset or an insert asks too (its scroll bar is at the end): it waits until
    // every view has been told.
    return !parent.isValid() && !signalling_ && cds_.can_fetch_more() && !cds_.busy();
}

void TCdsModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid() || signalling_ || cds_.busy())
        return;
    cds_.fetch_more();
    // Counted after the step: whatever ran while it waited for the lock may have reset the model.
    const int n = cds_.active()
        ? (int)std::min<size_t>(cds_.row_count(), (size_t)std::numeric_limits<int>::max())
        : 0;
    if (n > rows_ && cols_ > 0) {
        signalling_ = true;
        // The range is inclusive: going from 100 rows to 150 announces 100 to 149. rows_ must
        // change between the begin and end calls.
        beginInsertRows(QModelIndex(), rows_, n - 1);
        rows_ = n;
        endInsertRows();
        signalling_ = false;
    }
}

void TCdsModel::fetch_all()
{
    while (canFetchMore(QModelIndex())) {
        const int before = rows_;
        fetchMore(QModelIndex());
        // A step that adds no rows ends the loop, which could otherwise spin while the dataset
        // still reports more.
        if (rows_ == before)
            break;
    }
}
