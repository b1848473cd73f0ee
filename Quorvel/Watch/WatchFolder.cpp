/*
 * Wraps an inotify tree watcher for one folder, handing it a clamped latency and the wakesFor name
 * filter. Each change is forwarded as a queued call to the stored callback, and refused watches
 * are logged.
 */
#include "Watch/WatchFolder.h"

#include "Core/DJIFilenameParser.h"
#include "Core/DiagnosticLogger.h"

#include <QFileInfo>

#include <chrono>

namespace {

std::chrono::milliseconds latencyOf(double seconds) {
    // Same clamp as the discovery pause: non-positive and NaN latencies become zero, and longer
    // ones are capped at a day.
    if (!(seconds > 0)) {
        return std::chrono::milliseconds(0);
    }
    return std::chrono::milliseconds(qint64(std::min(seconds, 86'400.0) * 1000.0));
}

} // namespace

WatchFolder::WatchFolder(QString path, double latencySeconds, std::function<void()> onChange,
                         QObject* parent)
    : QObject(parent), m_path(std::move(path)), m_latency(latencySeconds),
      m_onChange(std::move(onChange)),
      m_events(m_path, latencyOf(latencySeconds), &WatchFolder::wakesFor) {
    connect(
        &m_events, &InotifyTreeWatcher::changed, this,
        [this] {
            // An empty callback is allowed, and changes are then dropped.
            if (m_onChange) {
                m_onChange();
            }
        },
        Qt::QueuedConnection);
    connect(&m_events, &InotifyTreeWatcher::watchRefused, this,
            [](const QString& message) { DiagnosticLogger::shared().log(message); });
}

WatchFolder::~WatchFolder() {
    // Stops the watcher before the members it reports through are destroyed.
    stop();
}

void WatchFolder::start() {
    m_events.start();
}

void WatchFolder::stop() {
    m_events.stop();
}

bool WatchFolder::wakesFor(const QString& fileName) {
    // Names the camera parser rejects never wake the folder.
    if (!DJIFilenameParser::parse(fileName)) {
        return false;
    }
    // A joined output of a timestamped DJI name ("…_0001_joined.mp4") still
    // reads as a camera name; it is Quorvel's own, not the camera's.
    return !QFileInfo(fileName).completeBaseName().endsWith(QStringLiteral("_joined"),
                                                            Qt::CaseInsensitive);
}
