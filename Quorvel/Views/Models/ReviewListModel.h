#pragma once

#include "Watch/WatchFolderCoordinator.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QUuid>

class WatchFolderManager;

// The review records of one watched folder, following the manager's
// `reviews` while it lives: records that appear are inserted where the
// manager lists them, decided or dropped ones are removed, and a folder whose
// coordinator stops leaves the list empty. Rows are told apart by their
// history key, so a row under the pointer is always the record shown there.
class ReviewListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        TitleRole = Qt::UserRole + 1,
        SummaryRole,
        ReasonRole,
        KeyRole,
    };

    ReviewListModel(WatchFolderManager& manager, const QUuid& entryID, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<WatchFolderCoordinator::ReviewRecord>& records() const { return m_records; }
    // The record at a row now; nothing for a row that is gone.
    std::optional<WatchFolderCoordinator::ReviewRecord> recordAt(int row) const;

private:
    void follow();

    QPointer<WatchFolderManager> m_manager;
    QUuid m_entryID;
    QList<WatchFolderCoordinator::ReviewRecord> m_records;
    QStringList m_keys; // history keys, one per row
};
