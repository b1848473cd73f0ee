#pragma once

#include "Core/ConversionJob.h"
#include "Discovery/TimecodeDisclosure.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QTimeZone>
#include <QUuid>

#include <functional>
#include <optional>

class QueueManager;

// The timecode disclosures of the queue's rows, by job id. A row asks for
// its job's disclosure when it is painted; at most four are read at once.
// A disclosure belongs to the override the job had when its reading began:
// when the job is gone or its override changed meanwhile, the result is
// dropped, and a row asks again for the new override while it shows the
// disclosure it had.
class TimecodeDisclosureLoader : public QObject {
    Q_OBJECT
public:
    static constexpr int maxConcurrentLoads = 4;
    using Make = std::function<QCoro::Task<TimecodeDisclosure>(ConversionJob, QTimeZone)>;

    explicit TimecodeDisclosureLoader(QueueManager& queue, QObject* parent = nullptr);
    // Tests pace the reading with a make of their own.
    void setMake(Make make) { m_make = std::move(make); }

    // Queues a reading unless one for the job's current override is held,
    // running or waiting.
    void request(const ConversionJob& job);
    // The latest disclosure kept for the job, also while a newer one is read.
    std::optional<TimecodeDisclosure> disclosure(const QUuid& jobId) const;
    int runningLoads() const { return m_running; }
    // Forgets the jobs no longer in the queue.
    void forgetGoneJobs();

signals:
    void loaded(const QUuid& jobId);

private:
    struct Key {
        QUuid id;
        std::optional<QString> timecodeOverride;
        bool operator==(const Key&) const = default;
    };
    struct Kept {
        TimecodeDisclosure disclosure;
        std::optional<QString> timecodeOverride;
    };
    void startLoads();
    void finished(const Key& key, const TimecodeDisclosure& disclosure);
    const ConversionJob* job(const QUuid& id) const;

    QueueManager& m_queue;
    Make m_make;
    QHash<QUuid, Kept> m_kept;
    QList<Key> m_waiting;
    QList<Key> m_runningKeys;
    int m_running = 0;
};
