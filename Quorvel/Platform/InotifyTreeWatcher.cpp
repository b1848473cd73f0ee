/*
 * Keeps one non-blocking inotify descriptor fed with watches on a folder tree and turns its events
 * into throttled changed() signals. start() opens the descriptor and queues a walk on a two-thread
 * pool. Back on the watcher's thread, each walk's watch descriptors and paths are merged into
 * m_folders, which readEvents() then uses to turn new-folder events into further walks. Only
 * start() and stop() bump m_generation, and a walk begun before the bump discards its results.
 */
#include "Platform/InotifyTreeWatcher.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFutureWatcher>
#include <QPointer>
#include <QSocketNotifier>
#include <QThreadPool>
#include <QtConcurrent>

#include <cerrno>
#include <cstring>

#include <sys/inotify.h>
#include <unistd.h>

// The descriptor outlives the watcher while a walk still adds folders to it,
// so that its number is never reused under a walk that began earlier.
struct InotifyTreeWatcher::Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

namespace {

// Walks may block on a slow or dead volume: they get a pool of their own.
QThreadPool& walkPool() {
    // Function-local statics: the pool is built and limited to two threads once, on first use.
    static QThreadPool pool;
    static const bool configured = [] {
        pool.setMaxThreadCount(2);
        return true;
    }();
    (void)configured;
    return pool;
}

bool isHidden(const QString& name) {
    return name.startsWith(u'.');
}

struct WalkResult {
    QList<std::pair<int, QString>> added;
    QString refusal; // the first refused folder's message
};

// Adds a watch on each folder and every non-hidden folder below it (links
// are not followed).
WalkResult addTree(int fd, const QStringList& folders) {
    WalkResult result;
    // Each watch that succeeds is recorded even when others fail; only the first failure's text is
    // kept.
    auto add = [&](const QString& folder) {
        const int wd = ::inotify_add_watch(fd, QFile::encodeName(folder).constData(),
                                           InotifyTreeWatcher::watchMask());
        if (wd >= 0) {
            result.added.append({wd, folder});
        } else if (result.refusal.isEmpty()) {
            result.refusal = QStringLiteral("Cannot watch %1 for changes: %2")
                                 .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
        }
    };
    for (const QString& folder : folders) {
        add(folder);
        // Only entries below a starting folder are skipped by name, so a starting folder is
        // watched even when it is hidden itself.
        QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
        QStringList below;
        while (it.hasNext()) {
            const QString path = it.next();
            if (!isHidden(it.fileName())) {
                below.append(path);
            }
        }
        // Depth first through the non-hidden folders only.
        while (!below.isEmpty()) {
            const QString next = below.takeLast();
            add(next);
            QDirIterator sub(next, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
            while (sub.hasNext()) {
                const QString path = sub.next();
                if (!isHidden(sub.fileName())) {
                    below.append(path);
                }
            }
        }
    }
    return result;
}

} // namespace

quint32 InotifyTreeWatcher::watchMask() {
    // IN_ONLYDIR makes the add fail when the path is no longer a folder by the time the walk
    // reaches it.
    return IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
           IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
}

InotifyTreeWatcher::InotifyTreeWatcher(QString root, std::chrono::milliseconds latency,
                                       NameFilter filter, QObject* parent)
    : QObject(parent), m_root(std::move(root)), m_latency(latency), m_filter(std::move(filter)) {
    m_quiet.setSingleShot(true);
    connect(&m_quiet, &QTimer::timeout, this, &InotifyTreeWatcher::quietSpellEnded);
}

InotifyTreeWatcher::~InotifyTreeWatcher() {
    stop();
}

bool InotifyTreeWatcher::start() {
    if (m_started) {
        return true;
    }
    // Non-blocking, so that readEvents() can drain the queue until read() fails with EAGAIN.
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    m_descriptor = std::make_shared<Descriptor>();
    m_descriptor->fd = fd;
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &InotifyTreeWatcher::readEvents);
    m_started = true;
    m_ready = false;
    ++m_generation;
    walk({m_root}, true);
    return true;
}

void InotifyTreeWatcher::stop() {
    if (!m_started) {
        return;
    }
    m_started = false;
    ++m_generation; // a walk still running is dropped when it ends
    delete m_notifier;
    m_notifier = nullptr;
    // The descriptor closes here only when no walk still holds a copy, and otherwise when the last
    // such walk ends.
    m_descriptor.reset();
    m_folders.clear();
    m_quiet.stop();
    m_pending = false;
}

void InotifyTreeWatcher::walk(const QStringList& folders, bool first) {
    // This copy goes into the worker's lambda and keeps the descriptor open for the walk's whole
    // run.
    const std::shared_ptr<Descriptor> descriptor = m_descriptor;
    const quint64 generation = m_generation;
    auto* watcher = new QFutureWatcher<WalkResult>(this);
    const QPointer<InotifyTreeWatcher> self(this);
    connect(watcher, &QFutureWatcher<WalkResult>::finished, this,
            [self, watcher, generation, first] {
                watcher->deleteLater();
                // The results of a walk started before the latest start() or stop() are dropped,
                // so watches from an old descriptor never enter m_folders.
                if (!self || generation != self->m_generation) {
                    return;
                }
                const WalkResult result = watcher->result();
                for (const auto& [wd, path] : result.added) {
                    self->m_folders.insert(wd, path);
                }
                if (!result.refusal.isEmpty() && !self->m_refusalSaid) {
                    self->m_refusalSaid = true;
                    emit self->watchRefused(result.refusal);
                }
                if (first) {
                    self->m_ready = true;
                    emit self->ready();
                }
            });
    watcher->setFuture(QtConcurrent::run(
        &walkPool(), [descriptor, folders] { return addTree(descriptor->fd, folders); }));
}

InotifyTreeWatcher::Events InotifyTreeWatcher::parseEvents(const QByteArray& buffer,
                                                           const NameFilter& filter) {
    Events events;
    qsizetype offset = 0;
    // Each record is a fixed header followed by len bytes of NUL-padded name. The loop stops at
    // the first record that does not fit whole in the buffer.
    while (offset + qsizetype(sizeof(inotify_event)) <= buffer.size()) {
        inotify_event header{};
        std::memcpy(&header, buffer.constData() + offset, sizeof header);
        const qsizetype end = offset + qsizetype(sizeof header) + qsizetype(header.len);
        if (header.len > quint32(buffer.size()) || end > buffer.size()) {
            break;
        }
        const char* rawName = buffer.constData() + offset + sizeof header;
        const QString name =
            QFile::decodeName(QByteArray(rawName, qsizetype(::strnlen(rawName, header.len))));
        offset = end;

        if (header.mask & IN_Q_OVERFLOW) {
            events.overflow = true;
            events.wakes = true;
            continue;
        }
        if (header.mask & IN_IGNORED) {
            events.droppedWatches.append(header.wd);
            continue;
        }
        if (name.isEmpty()) {
            events.wakes = true; // the watched folder itself moved, went or changed
            continue;
        }
        if (isHidden(name)) {
            continue;
        }
        // Folder events wake whatever the filter says, and a folder that was created or moved in
        // is queued so that it gets watched with its subtree.
        if (header.mask & IN_ISDIR) {
            events.wakes = true;
            if (header.mask & (IN_CREATE | IN_MOVED_TO)) {
                events.newFolders.append({header.wd, name});
            }
            continue;
        }
        if (!filter || filter(name)) {
            events.wakes = true;
        }
    }
    return events;
}

void InotifyTreeWatcher::readEvents() {
    if (!m_started) {
        return;
    }
    QByteArray buffer;
    char chunk[64 * 1024];
    for (;;) {
        // Reads in 64 KiB chunks until read() returns nothing more; an empty buffer parses to no
        // events.
        const ssize_t n = ::read(m_descriptor->fd, chunk, sizeof chunk);
        if (n <= 0) {
            break; // EAGAIN: everything read
        }
        buffer.append(chunk, n);
    }
    const Events events = parseEvents(buffer, m_filter);
    for (int wd : events.droppedWatches) {
        m_folders.remove(wd);
    }
    if (events.overflow) {
        // Events were lost, folders created meanwhile among them: watch anew.
        m_folders.clear();
        // Adding a watch on a folder that is already watched returns its existing descriptor, so
        // the rewalk rebuilds the map without duplicate kernel watches.
        walk({m_root}, false);
    } else if (!events.newFolders.isEmpty()) {
        QStringList folders;
        for (const auto& [parent, name] : events.newFolders) {
            const auto it = m_folders.constFind(parent);
            // A new folder becomes a path through its parent's watch, and one whose parent is not
            // in m_folders is left out.
            if (it != m_folders.constEnd()) {
                folders.append(*it + u'/' + name);
            }
        }
        if (!folders.isEmpty()) {
            walk(folders, false);
        }
    }
    if (events.wakes) {
        announce();
    }
}

void InotifyTreeWatcher::announce() {
    // For example, with a 500 ms latency and events at 0, 100 and 300 ms, changed() fires at 0.
    // The later two events only set m_pending, and one more changed() fires at 500.
    if (m_quiet.isActive()) {
        m_pending = true;
        return;
    }
    emit changed();
    m_quiet.start(m_latency);
}

void InotifyTreeWatcher::quietSpellEnded() {
    // With nothing pending the quiet spell simply ends, and the next event is announced at once.
    // Otherwise the pending announcement is made and a new spell begins.
    if (!m_pending || !m_started) {
        m_pending = false;
        return;
    }
    m_pending = false;
    emit changed();
    m_quiet.start(m_latency);
}
