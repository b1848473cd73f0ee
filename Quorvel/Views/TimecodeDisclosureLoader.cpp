/*
 * Reads the timecode disclosure of each queued job in the background, runs a limited number of
 * readings at once and keeps the latest result for each job. request puts a key of job id and
 * override on a waiting list and schedules startLoads for a later turn of the event loop.
 * startLoads moves keys into running until the limit is reached and starts a runLoad coroutine for
 * each. finished keeps the result only if the job still holds the same override, emits loaded,
 * then starts further waiting keys. Every stage looks the job up again in QueueManager, which
 * holds the current state.
 */
#include "Views/TimecodeDisclosureLoader.h"

#include "Queue/QueueManager.h"

#include <QPointer>
#include <QTimer>

namespace {

// The parameters are taken by value, so the coroutine frame owns its job and make; done runs only
// if the loader still exists when the reading ends.
QCoro::Task<> runLoad(QPointer<QObject> owner, TimecodeDisclosureLoader::Make make,
                      ConversionJob job, std::function<void(TimecodeDisclosure)> done) {
    auto task = make(std::move(job), QTimeZone::systemTimeZone());
    TimecodeDisclosure disclosure = co_await std::move(task);
    if (owner) {
        done(std::move(disclosure));
    }
}

} // namespace

TimecodeDisclosureLoader::TimecodeDisclosureLoader(QueueManager& queue, QObject* parent)
    : QObject(parent), m_queue(queue), m_make(&TimecodeDisclosure::make) {}

const ConversionJob* TimecodeDisclosureLoader::job(const QUuid& id) const {
    // The pointer points into the queue's job list and is used right away, before the queue can
    // change.
    const std::optional<qsizetype> at = m_queue.indexOfJob(id);
    return at ? &m_queue.jobs().at(*at) : nullptr;
}

void TimecodeDisclosureLoader::request(const ConversionJob& job) {
    const Key key{job.id, job.timecodeStringOverride};
    // A kept result for the same override, including no override on both sides, makes a new
    // reading unnecessary.
    if (const auto kept = m_kept.constFind(job.id);
        kept != m_kept.cend() && kept->timecodeOverride == key.timecodeOverride) {
        return;
    }
    // A key already waiting or running is not queued twice.
    if (m_waiting.contains(key) || m_runningKeys.contains(key)) {
        return;
    }
    m_waiting.append(key);
    // Rows ask while they paint; the readings start once the paint is done.
    QTimer::singleShot(0, this, &TimecodeDisclosureLoader::startLoads);
}

void TimecodeDisclosureLoader::startLoads() {
    // Skipped keys hit continue before m_running grows, so they take no slot.
    while (m_running < maxConcurrentLoads && !m_waiting.isEmpty()) {
        const Key key = m_waiting.takeFirst();
        const ConversionJob* current = job(key.id);
        if (!current || current->timecodeStringOverride != key.timecodeOverride) {
            continue; // its row asks again for what the job holds now
        }
        ++m_running;
        m_runningKeys.append(key);
        runLoad(QPointer<QObject>(this), m_make, *current,
                [this, key](TimecodeDisclosure disclosure) { finished(key, disclosure); });
    }
}

void TimecodeDisclosureLoader::finished(const Key& key, const TimecodeDisclosure& disclosure) {
    // The slot is freed before startLoads at the end, so a waiting key can take it.
    --m_running;
    m_runningKeys.removeOne(key);
    // The job is looked up again: it may have left, or its override changed.
    const ConversionJob* current = job(key.id);
    // A result for a job that left or changed its override is dropped, and any earlier kept entry
    // stays, so its row keeps showing that one.
    if (current && current->timecodeStringOverride == key.timecodeOverride) {
        m_kept.insert(key.id, Kept{disclosure, key.timecodeOverride});
        emit loaded(key.id);
    }
    startLoads();
}

std::optional<TimecodeDisclosure> TimecodeDisclosureLoader::disclosure(const QUuid& jobId) const {
    const auto kept = m_kept.constFind(jobId);
    if (kept == m_kept.cend()) {
        return std::nullopt;
    }
    return kept->disclosure;
}

void TimecodeDisclosureLoader::forgetGoneJobs() {
    // Only kept results are removed; waiting and running keys for gone jobs are dropped later,
    // when their job lookups fail.
    m_kept.removeIf([this](const auto& entry) { return job(entry.key()) == nullptr; });
}
