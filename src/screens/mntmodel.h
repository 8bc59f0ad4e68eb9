#pragma once
#include "screens/cdsmodel.h"

#include <QAbstractTableModel>
#include <functional>

// An editable table model over a client dataset for the maintenance grid. Edits change the dataset
// in memory; post() writes them, which the window does when the user posts and whenever the current
// row moves. A new row that was never typed into is dropped instead of written, as a data grid does.
// Whoever opens or closes the dataset calls refresh() afterwards.
// The read side (shape, titles, cells) is the browse model's.
class TMntModel : public TCdsModel {
    Q_OBJECT
public:
    // apply writes the dataset's pending changes and returns how many the database refused (each one
    // reported and taken back by the dataset).
    using ApplyFn = std::function<int()>;
    TMntModel(ClientDataSet& ds, ApplyFn apply, QObject* parent = nullptr);

    void refresh() override;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Empty text is NULL.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex& parent) const override;

    // An empty row at the end, not yet written; returns its row (-1 without an open dataset).
    int append_row();
    // The appended row while it is being filled, else -1.
    int new_row() const { return new_row_; }
    // Posts the pending changes: an untouched new row is dropped, the rest applied at once. Returns
    // the number refused; after a refusal the grid shows the table as the database has it.
    int post();
    // Deletes a row and applies that at once; a refused delete shows the table as the database has it.
    void remove_row(int row);
    // Drops what is not posted: the new row, and edits (by reading the table again).
    void cancel();

private:
    bool untouched(int row) const;
    void take_shape(); // after the dataset changed its rows behind the model's back
    // Applies the pending changes; after a refusal the table is read again. Returns the refused.
    int apply_and_settle();

    ClientDataSet& ds_;
    ApplyFn apply_;
    int new_row_ = -1;
};
