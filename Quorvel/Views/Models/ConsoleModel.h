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
// blank pieces dropped. It follows the queue's console announcements (a line
// appended, lines dropped from the front, cleared), gathers them, and applies
// them once per turn of the event loop however many arrived: at most one
// removal from the front and one insertion at the end, so a burst never costs
// a full reload.
class ConsoleModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { TintRole = Qt::UserRole + 1 };

    explicit ConsoleModel(QueueManager& queue, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    const QStringList& lines() const { return m_lines; }
    // Applies what the queue announced since the last batch, now.
    void sync();

signals:
    // After the lines changed in one batch.
    void linesChanged();

private:
    void schedule();
    void appended(const QString& entry);
    void dropped(int count);
    void cleared();

    QueueManager& m_queue;
    // How many display lines each entry shown gave, oldest first.
    QList<int> m_lineCounts;
    QStringList m_lines;
    // Announced since the last batch: whether the console was cleared first,
    // how many of the shown entries left the front, and the entries to add.
    bool m_cleared = false;
    qsizetype m_droppedShown = 0;
    QStringList m_pending;
    bool m_syncPending = false;
};
