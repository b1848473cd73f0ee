/*
 * Mirrors one watched folder's review records from WatchFolderManager into a flat list model. The
 * constructor takes a snapshot and subscribes to reviewsChanged. follow then compares the
 * manager's new list with the current rows by history key: rows whose key is gone are removed,
 * rows that match by position are updated in place, and new rows are inserted. It resets the whole
 * model when keys repeat or a record changed position. m_records and m_keys always have the same
 * length and order, row for row.
 */
#include "Views/Models/ReviewListModel.h"

#include "Views/Models/ReviewRecordPresenter.h"
#include "Watch/WatchFolderManager.h"

#include <QSet>

ReviewListModel::ReviewListModel(WatchFolderManager& manager, const QUuid& entryID, QObject* parent)
    : QAbstractListModel(parent), m_manager(&manager), m_entryID(entryID) {
    connect(&manager, &WatchFolderManager::reviewsChanged, this, &ReviewListModel::follow);
    // value() yields an empty list when the manager has nothing for this folder, so the model then
    // starts with no rows.
    m_records = manager.reviews().value(entryID);
    for (const auto& record : std::as_const(m_records)) {
        m_keys.append(ReviewRecordPresenter::historyKey(record));
    }
}

int ReviewListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invisible root has children.
    return parent.isValid() ? 0 : int(m_records.size());
}

QVariant ReviewListModel::data(const QModelIndex& index, int role) const {
    // Rejects indexes from other models and rows out of range, which guards the m_records and
    // m_keys lookups below.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const auto& record = m_records[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return ReviewRecordPresenter::title(record);
    case SummaryRole:
        return ReviewRecordPresenter::summary(record);
    case ReasonRole:
        return record.reason;
    case KeyRole:
        return m_keys[index.row()];
    default:
        return {};
    }
}

QHash<int, QByteArray> ReviewListModel::roleNames() const {
    // Only the four custom roles are exposed by name.
    return {
        {TitleRole, "title"}, {SummaryRole, "summary"}, {ReasonRole, "reason"}, {KeyRole, "key"}};
}

std::optional<WatchFolderCoordinator::ReviewRecord> ReviewListModel::recordAt(int row) const {
    // Out-of-range rows yield nothing instead of indexing past the list.
    if (row < 0 || row >= m_records.size()) {
        return std::nullopt;
    }
    return m_records[row];
}

void ReviewListModel::follow() {
    // The QPointer turns null once the manager is destroyed. The rows then stay as they last were.
    if (!m_manager) {
        return;
    }
    const QList<WatchFolderCoordinator::ReviewRecord> next = m_manager->reviews().value(m_entryID);
    QStringList nextKeys;
    for (const auto& record : next) {
        nextKeys.append(ReviewRecordPresenter::historyKey(record));
    }
    const QSet<QString> nextSet(nextKeys.cbegin(), nextKeys.cend());
    // A duplicate key shrinks the set: keys [a, b, a] give a set of 2 against 3 entries.
    if (nextSet.size() != nextKeys.size()) {
        // Two records under one key cannot be told apart by row: start over.
        beginResetModel();
        m_records = next;
        m_keys = nextKeys;
        endResetModel();
        return;
    }

    // Rows that went, from the back so the earlier rows keep their numbers.
    for (int row = int(m_keys.size()) - 1; row >= 0; --row) {
        if (!nextSet.contains(m_keys[row])) {
            beginRemoveRows({}, row, row);
            m_records.removeAt(row);
            m_keys.removeAt(row);
            endRemoveRows();
        }
    }
    // Then the manager's order: new records are inserted where they stand;
    // records that moved are rare enough to start over for.
    for (int row = 0; row < nextKeys.size(); ++row) {
        // After the removals, every key still held also appears in the new list. A key that
        // matches by position therefore only needs its record checked.
        if (row < m_keys.size() && m_keys[row] == nextKeys[row]) {
            // Only a record that changed emits dataChanged, so rows left untouched are not
            // repainted.
            if (!(m_records[row] == next[row])) {
                m_records[row] = next[row];
                emit dataChanged(index(row), index(row));
            }
            continue;
        }
        // A key already held but at another position means a move. Example: old [a, b] and new [b,
        // a]. Row 0 holds a, b is wanted there, b is already held, so the model resets.
        if (m_keys.contains(nextKeys[row])) {
            beginResetModel();
            m_records = next;
            m_keys = nextKeys;
            endResetModel();
            return;
        }
        // Otherwise the record is new. Example: old [a, c] and new [a, b, c]. Row 1 wants b, which
        // is absent, so b is inserted there; c shifts to row 2 and matches on the next pass.
        beginInsertRows({}, row, row);
        m_records.insert(row, next[row]);
        m_keys.insert(row, nextKeys[row]);
        endInsertRows();
    }
}
