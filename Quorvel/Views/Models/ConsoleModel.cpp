#include "Views/Models/ConsoleModel.h"

#include "Queue/QueueManager.h"

#include <QTimer>

#include <numeric>

Palette::Role consoleLineTint(const QString& line) {
    using Role = Palette::Role;
    if (line.startsWith(QLatin1Char('$'))) {
        return Role::textSecondary;
    }
    const QString lower = line.toLower();
    if (lower.contains(QChar(0x2713)) || lower.startsWith(QStringLiteral("done"))) {
        return Role::green;
    }
    if (lower.contains(QStringLiteral("error")) || lower.contains(QStringLiteral("failed")) ||
        lower.contains(QChar(0x2717))) {
        return Role::red;
    }
    return Role::textTertiary;
}

namespace {

QStringList displayLines(const QString& entry) {
    return entry.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

ConsoleModel::ConsoleModel(QueueManager& queue, QObject* parent)
    : QAbstractListModel(parent), m_queue(queue) {
    connect(&m_queue, &QueueManager::consoleChanged, this, &ConsoleModel::scheduleSync);
    reset();
}

int ConsoleModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant ConsoleModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_lines.size()) {
        return {};
    }
    const QString& line = m_lines[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return line;
    case TintRole:
        return int(consoleLineTint(line));
    default:
        return {};
    }
}

void ConsoleModel::scheduleSync() {
    if (m_syncPending) {
        return;
    }
    m_syncPending = true;
    QTimer::singleShot(0, this, &ConsoleModel::sync);
}

void ConsoleModel::reset() {
    beginResetModel();
    m_entries = m_queue.consoleLines();
    m_lineCounts.clear();
    m_lines.clear();
    for (const QString& entry : std::as_const(m_entries)) {
        const QStringList pieces = displayLines(entry);
        m_lineCounts.append(int(pieces.size()));
        m_lines.append(pieces);
    }
    // Our own copy, so the queue's next append does not copy its whole list.
    m_entries.detach();
    endResetModel();
}

void ConsoleModel::sync() {
    m_syncPending = false;
    const QStringList& current = m_queue.consoleLines();
    if (current.isEmpty()) {
        if (!m_entries.isEmpty()) {
            reset();
            emit linesChanged();
        }
        return;
    }
    // The queue only appends at the end and trims at the front: find how many
    // of the entries we hold were trimmed, and check that the rest still
    // stand where they were. Anything else (a list replaced) reloads.
    qsizetype dropped = 0;
    while (dropped < m_entries.size() && m_entries[dropped] != current.first()) {
        ++dropped;
    }
    const qsizetype kept = m_entries.size() - dropped;
    const bool follows =
        kept == 0 || (kept <= current.size() && m_entries.last() == current[kept - 1]);
    if (!follows) {
        reset();
        emit linesChanged();
        return;
    }
    if (dropped > 0) {
        const int droppedLines =
            std::accumulate(m_lineCounts.cbegin(), m_lineCounts.cbegin() + dropped, 0);
        if (droppedLines > 0) {
            beginRemoveRows({}, 0, droppedLines - 1);
            m_lines.remove(0, droppedLines);
        }
        m_entries.remove(0, dropped);
        m_lineCounts.remove(0, dropped);
        if (droppedLines > 0) {
            endRemoveRows();
        }
    }
    if (current.size() > kept) {
        QStringList added;
        QList<int> counts;
        for (qsizetype i = kept; i < current.size(); ++i) {
            const QStringList pieces = displayLines(current[i]);
            counts.append(int(pieces.size()));
            added.append(pieces);
            m_entries.append(current[i]);
        }
        m_lineCounts.append(counts);
        if (!added.isEmpty()) {
            beginInsertRows({}, int(m_lines.size()), int(m_lines.size() + added.size() - 1));
            m_lines.append(added);
            endInsertRows();
        }
    }
    if (dropped > 0 || current.size() > kept) {
        emit linesChanged();
    }
}
