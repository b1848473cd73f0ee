/*
 * Runs file saves on a one-thread pool with at most one save waiting. submit stores the save in
 * m_waiting, replacing any older waiting one, and starts drain when none is running. drain takes
 * waiting saves one at a time under m_mutex, then encodes and writes outside the lock. A
 * process-wide count of pending saves per path lets waitForWritesTo block readers, and m_writing
 * with m_idle lets waitForIdle block until drain has stopped.
 */
#include "Queue/BackgroundFileWriter.h"

#include <QHash>

namespace {

// Paths with a save waiting or being written, by count, across every writer.
struct PathsInFlight {
    std::mutex mutex;
    std::condition_variable settled;
    QHash<QString, int> counts;

    // A path's entry exists only while its count is positive; reaching zero removes it and wakes
    // every waiter in waitForWritesTo.
    void add(const QString& path, int delta) {
        std::lock_guard lock(mutex);
        int& count = counts[path];
        count += delta;
        if (count <= 0) {
            counts.remove(path);
            settled.notify_all();
        }
    }
};

PathsInFlight& pathsInFlight() {
    static PathsInFlight paths;
    return paths;
}

} // namespace

BackgroundFileWriter::BackgroundFileWriter() {
    m_pool.setMaxThreadCount(1);
    m_pool.setObjectName(QStringLiteral("BackgroundFileWriter"));
}

// waitForIdle lets drain finish every waiting save, then waitForDone waits for the pool task
// itself to return before the members it uses go away.
BackgroundFileWriter::~BackgroundFileWriter() {
    waitForIdle();
    m_pool.waitForDone();
}

void BackgroundFileWriter::submit(quint64 save, QByteArray bytes, QString path, Write write,
                                  Finished finished) {
    submit(
        save, [bytes = std::move(bytes)] { return bytes; }, std::move(path), std::move(write),
        std::move(finished));
}

void BackgroundFileWriter::submit(quint64 save, Encode encode, QString path, Write write,
                                  Finished finished) {
    std::lock_guard lock(m_mutex);
    // The new path is counted before the replaced save's path is released, so a path shared by
    // both never drops to zero in between.
    pathsInFlight().add(path, 1);
    if (m_waiting) {
        pathsInFlight().add(m_waiting->path, -1); // replaced by the newer save
    }
    m_waiting =
        Item{save, std::move(encode), std::move(path), std::move(write), std::move(finished)};
    // m_writing is set here and cleared in drain under the same lock, so at most one drain task
    // runs at a time.
    if (!m_writing) {
        m_writing = true;
        m_pool.start([this] { drain(); });
    }
}

void BackgroundFileWriter::drain() {
    while (true) {
        Item item;
        {
            std::lock_guard lock(m_mutex);
            if (!m_waiting) {
                m_writing = false;
                m_idle.notify_all();
                return;
            }
            item = std::move(*m_waiting);
            m_waiting.reset();
        }
        // Encoding and writing run without m_mutex so new saves can be submitted meanwhile. The
        // count drops only after write returns, so waitForWritesTo waits for the write itself.
        const auto result = item.write(item.encode(), item.path);
        pathsInFlight().add(item.path, -1);
        if (item.finished) {
            item.finished(item.save, result);
        }
    }
}

void BackgroundFileWriter::waitForIdle() {
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return !m_writing; });
}

void BackgroundFileWriter::waitForWritesTo(const QString& path) {
    PathsInFlight& paths = pathsInFlight();
    std::unique_lock lock(paths.mutex);
    paths.settled.wait(lock, [&paths, &path] { return !paths.counts.contains(path); });
}
