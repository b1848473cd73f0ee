/*
 * Keeps a snapshot of the mount points in the table. Each time the kernel raises an exceptional
 * condition on the open table, it re-reads the table and signals the differences.
 */
#include "Platform/MountTableWatcher.h"

#include "Platform/VolumeFacts.h"

#include <QFile>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

MountTableWatcher::MountTableWatcher(QString tablePath, QObject* parent)
    : QObject(parent), m_tablePath(std::move(tablePath)) {}

MountTableWatcher::~MountTableWatcher() {
    // The notifier goes before the descriptor it watches is closed.
    delete m_notifier;
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool MountTableWatcher::start() {
    if (m_fd >= 0) {
        return true;
    }
    m_fd = ::open(QFile::encodeName(m_tablePath).constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
        return false;
    }
    // The snapshot taken here is the baseline, so mounts already present at start are never
    // announced.
    m_mountPoints = readMountPoints();
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Exception, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        // The condition stays raised until the table is read again from the start.
        char buffer[4096];
        ::lseek(m_fd, 0, SEEK_SET);
        while (::read(m_fd, buffer, sizeof buffer) > 0) {
        }
        rescan();
    });
    return true;
}

QSet<QString> MountTableWatcher::readMountPoints() const {
    QFile table(m_tablePath);
    if (!table.open(QIODevice::ReadOnly)) {
        return {};
    }
    QSet<QString> points;
    for (const auto& entry : VolumeFacts::parseMountInfo(table.readAll())) {
        points.insert(entry.mountPoint);
    }
    return points;
}

void MountTableWatcher::rescan() {
    const QSet<QString> now = readMountPoints();
    // A table that cannot be read yields an empty set, so every known mount point is then
    // announced as unmounted.
    const QSet<QString> before = std::exchange(m_mountPoints, now);
    for (const QString& point : before) {
        if (!now.contains(point)) {
            emit unmounted(point);
        }
    }
    for (const QString& point : now) {
        if (!before.contains(point)) {
            // mounted() names no point and fires at most once per rescan, however many points
            // appeared.
            emit mounted();
            break;
        }
    }
}
