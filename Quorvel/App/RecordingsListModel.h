#pragma once

#include "App/ConversionViewModel.h"

#include <QAbstractListModel>
#include <QPointer>

// The recordings the list shows: the view model's visible recordings,
// rebuilt only when the recordings, filter, search, sort or start dates
// change, never per read. A change of selection only touches the rows.
class RecordingsListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        SelectedRole,
        SplitRole,
        ClipCountRole,
        DurationRole, // seconds
        BytesRole,
        StartDateRole, // QDateTime, invalid when unknown
        ClipBytesRole, // QList<qint64>, each clip's recorded size in order
    };

    explicit RecordingsListModel(ConversionViewModel& viewModel, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const RecordGroup& groupAt(int row) const { return m_rows.at(row); }
    // The selection box of the row was pressed.
    void toggle(int row);

private:
    void rebuild();
    void selectionChanged();

    ConversionViewModel& m_viewModel;
    QList<RecordGroup> m_rows;
    QList<ConversionViewModel::SortField> m_fields;
};
