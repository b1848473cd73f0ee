/*
 * Presents the view model's visible recordings as a Qt list model with named roles. Rows and their
 * sort records are cached, and the whole model is reset by rebuild whenever the groups, the list
 * query or the start dates change. A selection change only marks the selected role of every row,
 * because that role reads the view model's live selection.
 */
#include "App/RecordingsListModel.h"

RecordingsListModel::RecordingsListModel(ConversionViewModel& viewModel, QObject* parent)
    : QAbstractListModel(parent), m_viewModel(viewModel) {
    for (auto signal : {&ConversionViewModel::groupsChanged, &ConversionViewModel::listQueryChanged,
                        &ConversionViewModel::startDateRevisionChanged}) {
        connect(&m_viewModel, signal, this, &RecordingsListModel::rebuild);
    }
    connect(&m_viewModel, &ConversionViewModel::selectionChanged, this,
            &RecordingsListModel::selectionChanged);
    // Fills the rows once at construction, before any signal arrives.
    rebuild();
}

void RecordingsListModel::rebuild() {
    beginResetModel();
    m_rows = m_viewModel.visibleGroups();
    m_fields.clear();
    m_fields.reserve(m_rows.size());
    for (const RecordGroup& group : m_rows) {
        // Each row's name, dates and clip sizes come from sortField.
        m_fields.append(m_viewModel.sortField(group));
    }
    endResetModel();
}

void RecordingsListModel::selectionChanged() {
    if (!m_rows.isEmpty()) {
        // Every row is marked, and only for the selected role, since any row's state may have
        // changed.
        emit dataChanged(index(0), index(int(m_rows.size()) - 1), {SelectedRole});
    }
}

int RecordingsListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: no index has children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant RecordingsListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size()) {
        return {};
    }
    const RecordGroup& group = m_rows.at(index.row());
    const ConversionViewModel::SortField& field = m_fields.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return field.name;
    case IdRole:
        // A group without clips gives a null id, because its id changes at every read.
        return group.clips.isEmpty() ? QVariant() : QVariant(group.id());
    case SelectedRole:
        return !group.clips.isEmpty() && m_viewModel.selectedGroupIDs().contains(group.id());
    case SplitRole:
        return group.groupType == RecordGroup::GroupType::split;
    case ClipCountRole:
        return int(group.clips.size());
    case DurationRole:
        return field.duration;
    case BytesRole:
        return field.bytes;
    case StartDateRole:
        // A missing date becomes an invalid QDateTime.
        return field.date.value_or(QDateTime());
    case ClipBytesRole:
        return QVariant::fromValue(field.clipBytes);
    default:
        return {};
    }
}

QHash<int, QByteArray> RecordingsListModel::roleNames() const {
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(IdRole, "recordingId");
    names.insert(SelectedRole, "selected");
    names.insert(SplitRole, "split");
    names.insert(ClipCountRole, "clipCount");
    names.insert(DurationRole, "duration");
    names.insert(BytesRole, "bytes");
    names.insert(StartDateRole, "startDate");
    names.insert(ClipBytesRole, "clipBytes");
    return names;
}

void RecordingsListModel::toggle(int row) {
    // Rows outside the current list are ignored.
    if (row >= 0 && row < m_rows.size()) {
        m_viewModel.toggleSelection(m_rows.at(row));
    }
}
