#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

class QSocketNotifier;

// File-system events anywhere below one folder, as bare wake-ups: one inotify
// descriptor watches the folder and every non-hidden folder below it (walked
// on a worker thread), and folders that appear later are added as they
// appear. Events carry no paths onward. The first event after a quiet spell
// is announced at once; later ones are coalesced into one announcement per
// latency. Reads (open, access) are not watched, so reading the files never
// wakes anyone.
//
// Events on hidden entries are dropped, and so are events on files that the
// name filter rejects, so that the application's own staging folders and
// outputs do not wake the folder they are written into.
class InotifyTreeWatcher : public QObject {
    Q_OBJECT

public:
    // Whether an event on a file (not a folder) of that name may wake.
    using NameFilter = std::function<bool(const QString& fileName)>;

    InotifyTreeWatcher(QString root, std::chrono::milliseconds latency, NameFilter filter,
                       QObject* parent = nullptr);
    ~InotifyTreeWatcher() override;

    // Starts watching once; false when no inotify descriptor can be had.
    bool start();
    // Stops; nothing is announced afterwards.
    void stop();
    bool isStarted() const { return m_started; }
    // Folders watched now (the walk adds them in the background).
    int watchedFolderCount() const { return int(m_folders.size()); }
    // True once the first walk has added its folders.
    bool isReady() const { return m_ready; }

    // What one read of the descriptor holds. Bounds-checked: a truncated
    // record ends the parse.
    struct Events {
        bool overflow = false;
        bool wakes = false;
        // Watch descriptor of the parent and name of every folder created or moved in.
        QList<std::pair<int, QString>> newFolders;
        // Watch descriptors the kernel dropped.
        QList<int> droppedWatches;
    };
    static Events parseEvents(const QByteArray& buffer, const NameFilter& filter);
    // The inotify mask every folder is watched with.
    static quint32 watchMask();

signals:
    // Something changed below the folder (or the event queue overflowed).
    void changed();
    // A folder could not be watched (for instance the user's watch limit
    // was reached); said once per watcher.
    void watchRefused(const QString& message);
    // The first walk has added its folders.
    void ready();

private:
    struct Descriptor;
    void readEvents();
    void walk(const QStringList& folders, bool first);
    void announce();
    void quietSpellEnded();

    QString m_root;
    std::chrono::milliseconds m_latency;
    NameFilter m_filter;
    std::shared_ptr<Descriptor> m_descriptor;
    QSocketNotifier* m_notifier = nullptr;
    QHash<int, QString> m_folders; // watch descriptor -> folder path
    QTimer m_quiet;
    bool m_pending = false;
    bool m_started = false;
    bool m_ready = false;
    bool m_refusalSaid = false;
    quint64 m_generation = 0;
};
