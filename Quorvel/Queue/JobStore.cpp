/*
 * Keeps the shared job list in `m_jobs`, with `m_rows` mapping each id to its row, and announces
 * every change either as before/after signals around insertions, removals and resets, or as one
 * `jobChanged` per row carrying the kinds of fields that differ. `append`, `removeIf` and
 * `replace` rebuild the index after rows move, so `indexOf` and `find` stay valid between calls.
 * It also derives case-folded output keys from a cache of canonical folders, and `TakenNames`
 * snapshots those keys so callers can ask whether a name is planned by another job or already
 * written.
 */
#include "Queue/JobStore.h"

#include "Queue/OutputNames.h"

#include <QDir>

JobStore::JobStore(QObject* parent) : QObject(parent) {}

std::optional<qsizetype> JobStore::indexOf(const QUuid& id) const {
    const auto found = m_rows.constFind(id);
    if (found == m_rows.cend()) {
        return std::nullopt;
    }
    return *found;
}

// The pointer is into `m_jobs` itself, so it should not be kept past the next append, removal or
// replace, which may move or drop the job.
const ConversionJob* JobStore::find(const QUuid& id) const {
    const auto index = indexOf(id);
    return index ? &m_jobs.at(*index) : nullptr;
}

// Rebuilt from scratch rather than patched, so it holds after any mix of insertions, removals and
// id changes.
void JobStore::reindex() {
    m_rows.clear();
    m_rows.reserve(m_jobs.size());
    for (qsizetype i = 0; i < m_jobs.size(); ++i) {
        // A repeated id keeps its first row, as a search from the front would.
        m_rows.insert(m_jobs.at(i).id, i);
    }
}

// An empty batch announces nothing, since a range with last below first would be malformed.
// Example: three jobs onto a list of five are announced as rows 5 to 7.
void JobStore::append(QList<ConversionJob> jobs) {
    if (jobs.isEmpty()) {
        return;
    }
    const int first = int(m_jobs.size());
    const int last = first + int(jobs.size()) - 1;
    emit jobsAboutToBeInserted(first, last);
    m_jobs.reserve(m_jobs.size() + jobs.size());
    for (ConversionJob& job : jobs) {
        m_jobs.append(std::move(job));
    }
    // Reindexed before `jobsInserted`, so a listener reacting to the new rows can already look
    // them up by id.
    reindex();
    emit jobsInserted(first, last);
    emit changed();
}

// Each field kind is judged on its own. Example: a change that only moves `progress` returns just
// `Field::progress`, and a change that alters nothing returns empty flags.
JobStore::Fields JobStore::difference(const ConversionJob& before, const ConversionJob& after) {
    Fields fields;
    if (before.status != after.status || before.isFinishing != after.isFinishing) {
        fields |= Field::status;
    }
    if (before.progress != after.progress) {
        fields |= Field::progress;
    }
    if (before.verificationStatus != after.verificationStatus ||
        before.sourceTargetResult != after.sourceTargetResult ||
        before.verificationProgress != after.verificationProgress ||
        before.isDeepVerifying != after.isDeepVerifying) {
        fields |= Field::verification;
    }
    if (before.destinationPathString != after.destinationPathString ||
        before.actualOutputPathStrings != after.actualOutputPathStrings) {
        fields |= Field::names;
    }
    if (before.id != after.id || before.folderName != after.folderName ||
        before.sourceFolderPathString != after.sourceFolderPathString ||
        before.clips != after.clips || before.settings != after.settings ||
        before.createdAt != after.createdAt || before.startedAt != after.startedAt ||
        before.sourceBookmarkData != after.sourceBookmarkData ||
        before.outputBookmarkData != after.outputBookmarkData ||
        before.watchIdentitySnapshot != after.watchIdentitySnapshot ||
        before.watchAdmissionPending != after.watchAdmissionPending ||
        before.watchAdmissionRequiresStart != after.watchAdmissionRequiresStart ||
        before.watchAdmissionError != after.watchAdmissionError ||
        before.timecodeStringOverride != after.timecodeStringOverride ||
        before.appliedTimecode != after.appliedTimecode ||
        before.sourceIdentities != after.sourceIdentities) {
        fields |= Field::other;
    }
    return fields;
}

// The row is looked up once and reported as is; only the id can change here, and no row moves.
bool JobStore::update(const QUuid& id, const std::function<void(ConversionJob&)>& change) {
    const auto index = indexOf(id);
    if (!index) {
        return false;
    }
    ConversionJob& job = m_jobs[*index];
    // The earlier state is needed afterwards so that `difference` can tell which kinds of fields
    // the closure touched.
    const ConversionJob before = job; // implicitly shared: a cheap copy
    change(job);
    // Only a changed id makes the index stale, so the rebuild is skipped otherwise.
    if (job.id != id) {
        reindex();
    }
    const Fields fields = difference(before, job);
    if (fields) {
        emit jobChanged(int(*index), job.id, fields);
        emit changed();
    }
    return true;
}

// Ids are gathered before anything changes, so that the signals `update` emits never fire while
// `m_jobs` is being iterated. The count is of picked jobs, including one removed meanwhile by a
// listener, whose `update` then returns false.
int JobStore::updateEach(const std::function<bool(const ConversionJob&)>& pick,
                         const std::function<void(ConversionJob&)>& change) {
    QList<QUuid> picked;
    for (const ConversionJob& job : std::as_const(m_jobs)) {
        if (pick(job)) {
            picked.append(job.id);
        }
    }
    for (const QUuid& id : picked) {
        update(id, change);
    }
    return int(picked.size());
}

// `pick` may be called twice for the job just before a run, so it must give the same answer each
// time and have no side effects.
QList<ConversionJob> JobStore::removeIf(const std::function<bool(const ConversionJob&)>& pick) {
    QList<ConversionJob> removed;
    // From the back, so the rows of every earlier run stay where they were announced.
    qsizetype end = m_jobs.size();
    while (end > 0) {
        if (!pick(m_jobs.at(end - 1))) {
            --end;
            continue;
        }
        qsizetype begin = end - 1;
        // Extends the run backwards to its first picked row, so adjacent picked jobs go out in one
        // removal. Example: in A B C D E with B, C and E picked, E (row 4) goes first, then B and
        // C (rows 1 to 2).
        while (begin > 0 && pick(m_jobs.at(begin - 1))) {
            --begin;
        }
        emit jobsAboutToBeRemoved(int(begin), int(end - 1));
        QList<ConversionJob> run = m_jobs.mid(begin, end - begin);
        // The rows are copied out before the list shrinks, so that the removed jobs can be handed
        // back.
        m_jobs.remove(begin, end - begin);
        // Reindexed before `jobsRemoved`, so listeners see ids mapped to the rows that remain.
        reindex();
        emit jobsRemoved(int(begin), int(end - 1));
        // Each earlier run is placed in front of those already found, so the result comes out in
        // list order, as in [B, C, E].
        run.append(removed);
        removed = std::move(run);
        end = begin;
    }
    // One `changed` for the whole call, and none when nothing matched.
    if (!removed.isEmpty()) {
        emit changed();
    }
    return removed;
}

// No row-level diff is attempted: the whole list is announced as reset.
void JobStore::replace(QList<ConversionJob> jobs) {
    emit jobsAboutToBeReset();
    m_jobs = std::move(jobs);
    reindex();
    emit jobsReset();
    emit changed();
}

int JobStore::count(JobStatus::Type type) const {
    return int(std::count_if(m_jobs.begin(), m_jobs.end(),
                             [type](const ConversionJob& j) { return j.status.type() == type; }));
}

namespace {

// A relative path is resolved against the current working directory at the time of the call.
QString absoluteClean(const QString& path) {
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path
                                                      : QDir::current().absoluteFilePath(path));
}

} // namespace

// Everything before the last slash. Example: "/Volumes/A/clip.mp4" gives "/Volumes/A"; "/clip.mp4"
// has its slash at index 0 and gives "/".
QString JobStore::outputFolder(const QString& path) {
    const QString clean = absoluteClean(path);
    const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : clean.left(slash);
}

// Only the folder is resolved; the file name is kept as written, so a link standing at the file's
// own place is not followed. Example: "/a/B/Clip.MP4" with "/a/B" linking to "/x/b" gives
// "/x/b/clip.mp4".
QString JobStore::outputKey(const QString& path) const {
    const QString clean = absoluteClean(path);
    const QString folder = outputFolder(clean);
    const QString name = clean.mid(clean.lastIndexOf(QLatin1Char('/')) + 1);
    auto known = m_canonicalFolders.constFind(folder);
    // The first lookup of a folder touches the file system; later ones answer from the cache, even
    // though the method is const.
    if (known == m_canonicalFolders.cend()) {
        known = m_canonicalFolders.insert(folder, OutputNames::canonicalPath(folder));
    }
    return QDir::cleanPath(*known + QLatin1Char('/') + name).toCaseFolded();
}

// Existing cache entries are overwritten, and the `seen` set keeps each folder to one resolution
// per call.
void JobStore::rememberFolders(const QList<ConversionJob>& jobs) const {
    // Resolved afresh: a link may point elsewhere since a folder was last seen.
    QSet<QString> seen;
    auto remember = [this, &seen](const QString& path) {
        const QString folder = outputFolder(path);
        if (!seen.contains(folder)) {
            seen.insert(folder);
            m_canonicalFolders.insert(folder, OutputNames::canonicalPath(folder));
        }
    };
    for (const ConversionJob& job : jobs) {
        remember(job.destinationPathString);
        for (const QString& written : job.actualOutputPathStrings) {
            remember(written);
        }
    }
}

// Keys come from `outputKey`, so building this may resolve folders that were never remembered.
JobStore::TakenNames::TakenNames(const JobStore& store) {
    for (const ConversionJob& job : store.jobs()) {
        m_planned.insert(store.outputKey(job.destinationPathString), job.id);
        for (const QString& written : job.actualOutputPathStrings) {
            m_written.insert(store.outputKey(written));
        }
    }
}

bool JobStore::TakenNames::contains(const QString& key,
                                    const std::optional<QUuid>& excluding) const {
    // A written name is taken for every job, the excluded one included.
    if (m_written.contains(key)) {
        return true;
    }
    // Walks every job planning this key. Example: a key planned only by J1, asked excluding J1, is
    // free; planned by J1 and J2 it is taken. With no exclusion given, any planner counts.
    for (auto it = m_planned.constFind(key); it != m_planned.cend() && it.key() == key; ++it) {
        if (*it != excluding) {
            return true;
        }
    }
    return false;
}

// A multi-hash insert, so several jobs may hold one key at once.
void JobStore::TakenNames::addPlanned(const QString& key, const QUuid& job) {
    m_planned.insert(key, job);
}
