/*
 * Turns the selected recordings into conversion jobs and keeps the output folder.
 * addSelectedToQueue requires canAddToQueue, drops groups already in an active job, names the
 * destinations either through the rename pattern, whose stems avoid names taken by active jobs and
 * by entries in the folder, or through defaultDestination, attaches bookmarks and the sources'
 * identities as the scan read them, and passes the batch to the queue in one call. Choosing a
 * folder sets it at once, and offerApplyFolderPrompt may then raise a prompt to repoint pending
 * jobs, which applyOutputFolderToQueue carries out.
 */
#include "App/ConversionViewModel.h"

#include "Platform/Bookmark.h"
#include "Queue/OutputNames.h"
#include "Queue/QueueManager.h"

#include <QDir>
#include <QFileInfo>

#include <qcoro/qcorotimer.h>

#include <chrono>

namespace {

// Pending, preparing and active jobs count as active; a job in any other state is ignored by the
// duplicate check and the taken names.
bool isActive(const ConversionJob& job) {
    const JobStatus::Type type = job.status.type();
    return type == JobStatus::Type::pending || type == JobStatus::Type::preparing ||
           type == JobStatus::Type::active;
}

QString standardizedPath(const QString& path) {
    // Relative and dotted paths resolve to one absolute form so that two spellings of the same
    // file compare equal.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

std::optional<QByteArray> bookmarkOf(const QString& path) {
    const QByteArray data = Bookmark::createData(path);
    // An empty bookmark is treated as no bookmark at all.
    return data.isEmpty() ? std::nullopt : std::optional<QByteArray>(data);
}

QString stemOf(const QString& fileName) {
    // completeBaseName drops only the last suffix, so "clip.part.MP4" gives "clip.part".
    return QFileInfo(fileName).completeBaseName();
}

// The identity the queue records for a source, from the scan's reading of
// it: the same lstat fields the queue would read when the job is added.
std::optional<SourceIdentity> identityOf(const WatchFileGeneration& generation) {
    // The identifier must be exactly two colon-separated unsigned numbers: "64:1234" gives device
    // 64 and inode 1234, while "64" or "64:x" gives no identity.
    if (!generation.identifier) {
        return std::nullopt;
    }
    const QStringList parts = generation.identifier->split(QLatin1Char(':'));
    bool deviceRead = false;
    bool inodeRead = false;
    const quint64 device = parts.size() == 2 ? parts.at(0).toULongLong(&deviceRead) : 0;
    const quint64 inode = parts.size() == 2 ? parts.at(1).toULongLong(&inodeRead) : 0;
    if (!deviceRead || !inodeRead) {
        return std::nullopt;
    }
    return SourceIdentity{FileIdentity{device, inode}, generation.sample};
}

QString firstClipStem(const RecordGroup& group) {
    // A group with no clips is named "joined".
    return group.clips.isEmpty() ? QStringLiteral("joined") : group.clips.first().stem;
}

} // namespace

void ConversionViewModel::chooseOutputFolder() {
    if (!m_chooser) {
        return;
    }
    const auto folder =
        m_chooser->chooseFolder({QStringLiteral("Choose"),
                                 QStringLiteral("Choose where to save the joined file(s)"), true});
    // A cancelled dialog leaves the folder unchanged.
    if (folder) {
        setOutputFolder(*folder);
    }
}

void ConversionViewModel::setOutputFolder(const QString& folder) {
    // The QPointer lets the coroutine notice, after its pause, that the model has been destroyed.
    offerApplyFolderPrompt(QPointer(this), folder);
}

void ConversionViewModel::dismissApplyFolderPrompt() {
    if (m_showApplyFolderPrompt) {
        m_showApplyFolderPrompt = false;
        emit showApplyFolderPromptChanged();
    }
}

QCoro::Task<> ConversionViewModel::offerApplyFolderPrompt(QPointer<ConversionViewModel> self,
                                                          QString folder) {
    if (!self) {
        co_return;
    }
    self->m_outputFolder = folder;
    emit self->outputFolderChanged();
    // A prompt raised for an earlier folder is hidden before deciding anew.
    self->dismissApplyFolderPrompt();
    const QList<ConversionJob>& jobs = self->m_queue.jobs();
    // Only pending jobs count, and only those whose destination directory is a different canonical
    // path from the new folder.
    const bool elsewhere = std::any_of(jobs.begin(), jobs.end(), [&](const ConversionJob& job) {
        return job.status.type() == JobStatus::Type::pending &&
               !OutputNames::sameCanonicalPath(QFileInfo(job.destinationPathString).path(), folder);
    });
    if (!elsewhere) {
        co_return;
    }
    // The prompt appears only after a pause; before resuming, the checks below confirm that the
    // model still exists and that this folder is still the current one.
    co_await QCoro::sleepFor(std::chrono::milliseconds(400));
    // A later choice runs its own prompt; this one is then out of date.
    if (self && self->m_outputFolder == folder && !self->m_showApplyFolderPrompt) {
        self->m_showApplyFolderPrompt = true;
        emit self->showApplyFolderPromptChanged();
    }
}

void ConversionViewModel::applyOutputFolderToQueue() {
    if (!m_outputFolder) {
        return;
    }
    m_queue.repointPendingJobs(*m_outputFolder);
    dismissApplyFolderPrompt();
}

// The list must come from the latest scan, published and not still running, and there must be a
// selection and an output folder.
bool ConversionViewModel::canAddToQueue() const {
    return m_publishedGeneration && *m_publishedGeneration == m_scanGeneration &&
           !selectedGroups().isEmpty() && m_outputFolder && !m_isScanning;
}

bool ConversionViewModel::isAlreadyQueued(const RecordGroup& group) const {
    if (group.clips.isEmpty()) {
        return false;
    }
    // Ids are made anew by every scan, so a rescanned recording is recognised
    // by its first video's path as well.
    const DJIClip& first = group.clips.first();
    const QString path = standardizedPath(first.videoFilePath);
    const QList<ConversionJob>& jobs = m_queue.jobs();
    // Only active jobs block a recording, so one that finished or is in another state can be
    // queued again.
    return std::any_of(jobs.begin(), jobs.end(), [&](const ConversionJob& job) {
        return isActive(job) && !job.clips.isEmpty() &&
               (job.clips.first().id == first.id ||
                standardizedPath(job.clips.first().videoFilePath) == path);
    });
}

void ConversionViewModel::addSelectedToQueue() {
    // A source folder is also required, since every job records it.
    if (!canAddToQueue() || !m_sourceFolder || !m_outputFolder) {
        return;
    }
    const QList<RecordGroup> selected = selectedGroups();
    QList<RecordGroup> fresh;
    for (const RecordGroup& group : selected) {
        if (!group.clips.isEmpty() && !isAlreadyQueued(group)) {
            fresh.append(group);
        }
    }
    // For example, five selected with two already queued gives three jobs and two skipped.
    const qsizetype skipped = selected.size() - fresh.size();
    const QString extension = ConversionSettings::containerExtension(m_settings.outputContainer);
    const QDir output(*m_outputFolder);

    QStringList destinations;
    if (m_renameEnabled) {
        for (const QString& stem : renamedOutputNames(fresh, *m_outputFolder)) {
            destinations.append(output.filePath(stem + QLatin1Char('.') + extension));
        }
    } else {
        for (const RecordGroup& group : fresh) {
            // A batch of more than one group adds a suffix so that the groups do not all share one
            // name.
            destinations.append(defaultDestination(group, *m_outputFolder, fresh.size() > 1));
        }
    }

    const QString sourceFolder = *m_sourceFolder;
    // One source bookmark is made and shared by every job in the batch.
    const auto sourceBookmark = bookmarkOf(sourceFolder);
    QList<ConversionJob> jobs;
    for (qsizetype i = 0; i < fresh.size(); ++i) {
        ConversionJob job;
        job.folderName = QFileInfo(sourceFolder).fileName();
        job.sourceFolderPathString = sourceFolder;
        job.clips = fresh.at(i).clips;
        job.settings = m_settings;
        job.destinationPathString = destinations.at(i);
        job.createdAt = QDateTime::currentDateTimeUtc();
        job.sourceBookmarkData = sourceBookmark;
        job.outputBookmarkData = bookmarkOf(QFileInfo(destinations.at(i)).path());
        // The sources as the scan read them, so that adding reads no file:
        // the join later refuses a piece that changed since it was shown.
        for (const DJIClip& clip : job.clips) {
            // Clips the scan has no generation for, or whose identifier cannot be parsed, get no
            // recorded identity.
            const auto generation = m_generations.constFind(clip.videoFilePath);
            if (generation != m_generations.cend()) {
                if (const auto identity = identityOf(*generation)) {
                    job.recordSourceIdentity(clip.videoFilePath, *identity);
                }
            }
        }
        jobs.append(std::move(job));
    }
    enqueue(jobs);

    // The selection is cleared once the jobs are handed over.
    setSelection({});
    // One job reads "Added 1 job to the queue."; three read "Added 3 jobs to the queue.".
    QString text = QStringLiteral("Added %1 job%2 to the queue.")
                       .arg(fresh.size())
                       .arg(fresh.size() == 1 ? QString() : QStringLiteral("s"));
    if (skipped > 0) {
        text += QStringLiteral(" Skipped %1 already queued.").arg(skipped);
    }
    setStatusMessage(text);
}

void ConversionViewModel::enqueue(const QList<ConversionJob>& jobs) {
    // One name pass and one save for the whole selection.
    m_queue.addJobs(jobs, false);
}

QString ConversionViewModel::defaultDestination(const RecordGroup& group,
                                                const QString& outputFolder, bool isBatch) const {
    // A typed name is cleaned like a rendered pattern: it must stay one file
    // inside the output folder, visible, whatever was typed.
    QString base = RenamePatternEngine::cleanedStem(m_settings.outputFilename);
    // The fallback runs from the typed name to the source folder's name, when that option is on,
    // and then to the first clip's stem.
    if (base.isEmpty()) {
        if (m_settings.useFolderNameAsFilename && m_sourceFolder) {
            base = RenamePatternEngine::cleanedStem(QFileInfo(*m_sourceFolder).fileName());
        }
        if (base.isEmpty()) {
            base = firstClipStem(group);
        }
    }
    if (isBatch) {
        // For example, base "trip" with no variant suffix and group index 3 becomes "trip_3"
        // before the extension.
        base += QLatin1Char('_') +
                (group.variantSuffix ? *group.variantSuffix : QString::number(group.groupIndex));
    }
    return QDir(outputFolder)
        .filePath(base + QLatin1Char('.') +
                  ConversionSettings::containerExtension(m_settings.outputContainer));
}

QStringList ConversionViewModel::renamedOutputNames(const QList<RecordGroup>& groups,
                                                    const QString& outputFolder) {
    // Names already used by active jobs and by entries in the folder are reserved first.
    return renderStems(groups, takenOutputNames(outputFolder));
}

QStringList ConversionViewModel::renderStems(const QList<RecordGroup>& groups,
                                             RenamePatternEngine::TakenNames taken) {
    // taken is a copy that grows with each name, so stems within one batch also differ from each
    // other; i is the group's place in the batch.
    QStringList stems;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const RecordGroup& group = groups.at(i);
        const QString rendered = RenamePatternEngine::render(
            firstClipStem(group), resolvedStartDate(group), m_renameOptions, i, m_calendar);
        const QString unique = RenamePatternEngine::uniqueName(rendered, taken);
        taken.insert(unique);
        stems.append(unique);
    }
    return stems;
}

RenamePatternEngine::TakenNames
ConversionViewModel::takenOutputNames(const QString& outputFolder) const {
    RenamePatternEngine::TakenNames taken;
    // Every active job's stem is reserved, whatever folder it writes to.
    for (const ConversionJob& job : m_queue.jobs()) {
        if (isActive(job)) {
            taken.insert(stemOf(job.destinationPathString));
        }
    }
    const QStringList entries =
        QDir(outputFolder)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // Hidden and system entries count too, and only stems are compared, so "a.mov" in the folder
    // blocks the stem "a" for any extension.
    for (const QString& entry : entries) {
        taken.insert(stemOf(entry));
    }
    return taken;
}

std::optional<QDateTime> ConversionViewModel::resolvedStartDate(const RecordGroup& group) const {
    // The same date the list shows and sorts by.
    return listDate(group);
}

QList<ConversionViewModel::RenamePreviewRow> ConversionViewModel::renamePreviewRows(int limit) {
    const QString extension = ConversionSettings::containerExtension(m_settings.outputContainer);
    // A negative limit gives no rows.
    const QList<RecordGroup> selected = selectedGroups().mid(0, std::max(limit, 0));
    // The preview starts from an empty taken set, so it ignores queued jobs and existing files,
    // and its names can differ from those that adding would produce.
    const QStringList stems = renderStems(selected, {});
    QList<RenamePreviewRow> rows;
    for (qsizetype i = 0; i < selected.size(); ++i) {
        const RecordGroup& group = selected.at(i);
        // A group without clips shows as "joined.MP4".
        const QString original = group.clips.isEmpty()
                                     ? QStringLiteral("joined.MP4")
                                     : QFileInfo(group.clips.first().videoFilePath).fileName();
        rows.append({group.id(), original, stems.at(i) + QLatin1Char('.') + extension});
    }
    return rows;
}
