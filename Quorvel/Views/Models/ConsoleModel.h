#pragma once

#include "Views/Models/Palette.h"

#include <QAbstractListModel>
#include <QStringList>

class QueueManager;

// The colour of one console line: commands secondary, successes green,
// errors and failures red, everything else tertiary. A line that reports
// success first ("✓") stays green even when it mentions an error.
Palette::Role consoleLineTint(const QString& line);

// The queue's console as display lines: each entry split at its line breaks,
// blank pieces dropped. It follows the queue by inserting the new lines at the
// end and removing the trimmed ones from the front, once per turn of the event
// loop however many entries arrived, so a burst never costs a full reload.
class ConsoleModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { TintRole = Qt::UserRole + 1 };

    explicit ConsoleModel(QueueManager& queue, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    const QStringList& lines() const { return m_lines; }
    // Brings the lines up to date with the queue now.
    void sync();

signals:
    // After the lines changed in one batch.
    void linesChanged();

private:
    void scheduleSync();
    void reset();

    QueueManager& m_queue;
    // The queue's entries as last seen, and how many display lines each gave.
    QStringList m_entries;
    QList<int> m_lineCounts;
    QStringList m_lines;
    bool m_syncPending = false;
};
