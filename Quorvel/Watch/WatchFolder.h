#pragma once

#include "Platform/InotifyTreeWatcher.h"

#include <QObject>
#include <QString>

#include <functional>

// The event source of one watched folder: a bare "something changed" below
// it, delivered as a posted call on the GUI thread, never with paths. Made
// stopped; started once and not restarted (the coordinator makes a new one).
// Quorvel's own writes do not wake it: hidden entries (the ".quorvel-"
// staging folders) and files that are not camera files (joined outputs and
// their sidecars when the output folder is the watched folder) are ignored.
class WatchFolder : public QObject {
    Q_OBJECT

public:
    WatchFolder(QString path, double latencySeconds, std::function<void()> onChange,
                QObject* parent = nullptr);
    ~WatchFolder() override;

    const QString& path() const { return m_path; }
    double latency() const { return m_latency; }
    // Starts once; a failure leaves the folder unwatched by events (polling
    // still finds changes) and says nothing.
    void start();
    void stop();
    bool isStarted() const { return m_events.isStarted(); }
    // The underlying events, for those who wait for the first walk.
    const InotifyTreeWatcher& events() const { return m_events; }

    // Whether a change of a file of that name wakes the folder.
    static bool wakesFor(const QString& fileName);

private:
    QString m_path;
    double m_latency;
    std::function<void()> m_onChange;
    InotifyTreeWatcher m_events;
};
