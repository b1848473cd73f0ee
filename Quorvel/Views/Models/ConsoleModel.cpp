#include "Views/Models/ConsoleModel.h"

#include "Queue/QueueManager.h"

#include <QTimer>

#include <numeric>

// The checks run in order: "$" first, then success, then error. A line with "✓" that also says
// "error" is therefore green. The "done" test is on the lower-cased text, so "DONE" matches too.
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
    // "a\n\nb\n" gives two lines. An entry made only of line breaks gives none, but it still gets
    // a count of 0, which keeps the counts aligned with the entries.
    return entry.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

ConsoleModel::ConsoleModel(QueueManager& queue, QObject* parent)
    : QAbstractListModel(parent), m_queue(queue) {
    // The model is seeded from the queue's current console without row signals, since it is still
    // being constructed.
    for (const QString& entry : m_queue.consoleLines()) {
        const QStringList pieces = displayLines(entry);
        m_lineCounts.append(int(pieces.size()));
        m_lines.append(pieces);
    }
    connect(&m_queue, &QueueManager::consoleLineAppended, this, &ConsoleModel::appended);
    connect(&m_queue, &QueueManager::consoleLinesDropped, this, &ConsoleModel::dropped);
    connect(&m_queue, &QueueManager::consoleCleared, this, &ConsoleModel::cleared);
}

int ConsoleModel::rowCount(const QModelIndex& parent) const {
    // The list is flat, so a valid parent has no children.
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant ConsoleModel::data(const QModelIndex& index, int role) const {
    // Out-of-range rows return an empty value for every role.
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

void ConsoleModel::schedule() {
    // Any number of announcements before the next event-loop turn share a single pending sync.
    if (m_syncPending) {
        return;
    }
    m_syncPending = true;
    // The zero timer runs sync on the next turn of the event loop. Using `this` as the context
    // drops the call if the model is destroyed first.
    QTimer::singleShot(0, this, &ConsoleModel::sync);
}

void ConsoleModel::appended(const QString& entry) {
    m_pending.append(entry);
    schedule();
}

void ConsoleModel::dropped(int count) {
    // The queue's list is the entries shown (less those already dropped)
    // followed by the pending ones: the front goes from the shown first.
    const qsizetype shown = m_cleared ? 0 : m_lineCounts.size() - m_droppedShown;
    // Example: five entries shown and two already marked as dropped leave three. A dropped(4) then
    // takes three from the shown entries and one from the front of the pending ones.
    const qsizetype fromShown = std::min<qsizetype>(count, shown);
    m_droppedShown += fromShown;
    // The min keeps the removal within the pending entries when the count runs past them.
    m_pending.remove(0, std::min<qsizetype>(count - fromShown, m_pending.size()));
    schedule();
}

void ConsoleModel::cleared() {
    m_cleared = true;
    // Everything announced before the clear is gone. Entries appended after it still gather in
    // m_pending.
    m_droppedShown = 0;
    m_pending.clear();
    schedule();
}

void ConsoleModel::sync() {
    m_syncPending = false;
    // This is decided before the flags are reset below.
    const bool changed = m_cleared || m_droppedShown > 0 || !m_pending.isEmpty();
    if (m_cleared) {
        m_cleared = false;
        m_lineCounts.clear();
        // The counts are always cleared, but the model is reset only when there are rows to
        // remove.
        if (!m_lines.isEmpty()) {
            beginResetModel();
            m_lines.clear();
            endResetModel();
        }
    }
    if (m_droppedShown > 0) {
        const qsizetype entries = std::exchange(m_droppedShown, 0);
        // The dropped entries' line counts are summed to give rows: counts [2, 0, 3] with two
        // entries dropped remove 2 rows.
        const int droppedLines =
            std::accumulate(m_lineCounts.cbegin(), m_lineCounts.cbegin() + entries, 0);
        if (droppedLines > 0) {
            beginRemoveRows({}, 0, droppedLines - 1);
            m_lines.remove(0, droppedLines);
        }
        // The counts of dropped entries go even when those entries gave no lines, keeping
        // m_lineCounts aligned with the shown entries.
        m_lineCounts.remove(0, entries);
        if (droppedLines > 0) {
            endRemoveRows();
        }
    }
    if (!m_pending.isEmpty()) {
        QStringList added;
        for (const QString& entry : std::as_const(m_pending)) {
            const QStringList pieces = displayLines(entry);
            m_lineCounts.append(int(pieces.size()));
            added.append(pieces);
        }
        m_pending.clear();
        if (!added.isEmpty()) {
            // All the new rows are inserted at the end in a single call.
            beginInsertRows({}, int(m_lines.size()), int(m_lines.size() + added.size() - 1));
            m_lines.append(added);
            endInsertRows();
        }
    }
    if (changed) {
        // This is emitted whenever anything was announced, even when no row changed, for example a
        // dropped entry that had no lines.
        emit linesChanged();
    }
}
