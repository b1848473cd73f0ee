#pragma once

#include "Queue/QueueFileIO.h"

#include <QByteArray>
#include <QString>
#include <QThreadPool>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

// Writes one stored file off the GUI thread. The caller hands on the
// content, or a function that encodes a snapshot of it, and the writer's own
// thread encodes and writes it. Saves land in the order they were
// handed on; a save handed on while another is being written waits, and a
// newer one replaces it, so a burst of saves collapses to the newest.
// Destruction waits for the last save.
class BackgroundFileWriter {
public:
    using Write =
        std::function<Result<Done, QueueFileError>(const QByteArray& bytes, const QString& path)>;
    // Called on the writer's thread with the save's number and result.
    using Finished = std::function<void(quint64 save, const Result<Done, QueueFileError>& result)>;

    BackgroundFileWriter();
    ~BackgroundFileWriter();
    BackgroundFileWriter(const BackgroundFileWriter&) = delete;
    BackgroundFileWriter& operator=(const BackgroundFileWriter&) = delete;

    // Makes the bytes to write; runs on the writer's thread, so it may only
    // read what it holds (a snapshot taken when the save was handed on).
    using Encode = std::function<QByteArray()>;

    void submit(quint64 save, Encode encode, QString path, Write write, Finished finished = {});
    void submit(quint64 save, QByteArray bytes, QString path, Write write, Finished finished = {});
    // Blocks until nothing is waiting or being written.
    void waitForIdle();
    // Blocks until no writer in this process has a save of the path waiting
    // or being written, so that a reader never sees an older content than a
    // save already handed on.
    static void waitForWritesTo(const QString& path);

private:
    struct Item {
        quint64 save = 0;
        Encode encode;
        QString path;
        Write write;
        Finished finished;
    };
    void drain();

    std::mutex m_mutex;
    std::condition_variable m_idle;
    std::optional<Item> m_waiting;
    bool m_writing = false;
    QThreadPool m_pool;
};
