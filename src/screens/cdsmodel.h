#pragma once
#include "common/clientdataset.h"

#include <QAbstractTableModel>

// A browse-only table model over a client dataset: one column per result column, titled by its name,
// and the rows as the dataset holds them (fetched whole, so a view never reaches the database).
// The dataset tells nobody when it changes: whoever opens or closes it calls refresh() afterwards.
// Until then the model keeps the shape it had and answers nothing for rows that are gone.
class TCdsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TCdsModel(const ClientDataSet& ds, QObject* parent = nullptr);

    // Takes the dataset's new shape (one reset, whatever the number of rows).
    void refresh();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

protected:
    // Reads rows, columns and titles from the dataset; the caller brackets it in a model reset.
    void read_shape();
    // The dataset's value under index, nullptr where the dataset has no such cell.
    const fb::Value* cell(const QModelIndex& index) const;

    int rows_ = 0;
    int cols_ = 0;

private:
    const ClientDataSet& cds_;
    QStringList titles_;
};
