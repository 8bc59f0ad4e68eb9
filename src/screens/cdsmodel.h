#pragma once
#include "common/clientdataset.h"

#include <QAbstractTableModel>

// A browse-only table model over a client dataset: one column per result column, titled by its name,
// and the rows the dataset has read so far; a view asks for more (canFetchMore/fetchMore) as it
// scrolls, a step at a time. Whoever opens or closes the dataset calls refresh() afterwards; only the
// connection's end (ClientDataSet::release) empties the model by itself. Until a refresh the model
// keeps the shape it had and answers nothing for rows that are gone.
class TCdsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TCdsModel(ClientDataSet& ds, QObject* parent = nullptr);
    ~TCdsModel() override;

    // Takes the dataset's new shape (one reset, whatever the number of rows); also when the dataset
    // lets its rows go.
    virtual void refresh();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // Reads every remaining row (a step at a time).
    void fetch_all();

protected:
    // Reads rows, columns and titles from the dataset; the caller brackets it in a model reset.
    void read_shape();
    // The dataset's value under index: false where the cell is NULL or the dataset has no such cell.
    bool cell(const QModelIndex& index, std::string_view& text) const;
    bool has_cell(const QModelIndex& index) const;
    // Brackets a model reset; no step is read until its end has been signalled.
    class ResetScope {
    public:
        explicit ResetScope(TCdsModel& m) : m_(m)
        {
            m_.signalling_ = true;
            m_.beginResetModel();
        }
        ~ResetScope()
        {
            m_.endResetModel();
            m_.signalling_ = false;
        }
        ResetScope(const ResetScope&) = delete;
        ResetScope& operator=(const ResetScope&) = delete;

    private:
        TCdsModel& m_;
    };

    int rows_ = 0;
    int cols_ = 0;

private:
    bool signalling_ = false; // a reset or an insert is being signalled
    ClientDataSet& cds_;
    QStringList titles_;
};
