#pragma once

#include <QObject>
#include <QSet>
#include <QString>

class QSocketNotifier;

// Volume mounts and unmounts, from changes of /proc/self/mountinfo: the
// kernel flags the open table with an exceptional condition whenever the
// mount table changes. Each change re-reads the table and compares mount
// points: one gone is announced as unmounted, any new one as mounted.
class MountTableWatcher : public QObject {
    Q_OBJECT

public:
    explicit MountTableWatcher(QString tablePath = QStringLiteral("/proc/self/mountinfo"),
                               QObject* parent = nullptr);
    ~MountTableWatcher() override;

    // False when the table cannot be opened (nothing is then announced).
    bool start();
    // Re-reads the table and announces the differences.
    void rescan();

signals:
    void unmounted(const QString& mountPoint);
    void mounted();

private:
    QSet<QString> readMountPoints() const;

    QString m_tablePath;
    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    QSet<QString> m_mountPoints;
};
