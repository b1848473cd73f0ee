/*
 * Runs folder scans for the view model and publishes their results: scan resets the list state at
 * once, then posts runScan, which awaits discovery and the start-date warm-up before
 * publishScanSummary replaces groups, facts and the status line. Each scan raises
 * m_scanGeneration, and runScan checks the generation and a QPointer after every await, so an
 * older scan or a destroyed view model drops its result. buildFacts precomputes each group's
 * display name, collator sort key, duration and byte sizes, plus an id-to-position map. The
 * setters emit only when the value changes.
 */
#include "App/ConversionViewModel.h"

#include "Discovery/RecordingStartResolver.h"
#include "Media/BlockingWorkPool.h"
#include "Queue/QueueManager.h"

#include <QCollator>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace {

// Empty for exactly one and "s" otherwise, so zero reads "0 groups".
QString plural(qint64 count) {
    return count == 1 ? QString() : QStringLiteral("s");
}

QString folderName(const QString& folder) {
    // fileName() is empty for a path ending in a separator, so the whole path is shown then.
    const QString name = QFileInfo(folder).fileName();
    return name.isEmpty() ? folder : name;
}

} // namespace

std::optional<QString> nonEmptyTrimmed(const QString& text) {
    // Only tab and Unicode space separators count as blank; newlines and other control characters
    // are kept, unlike QString::trimmed.
    auto isBlank = [](QChar c) {
        return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
    };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin))) {
        ++begin;
    }
    while (end > begin && isBlank(text.at(end - 1))) {
        --end;
    }
    // For example "\t Dock " trims to "Dock", while " \t" leaves begin equal to end and gives
    // none.
    if (begin == end) {
        return std::nullopt;
    }
    return text.mid(begin, end - begin);
}

// An empty Discover or WarmDates function is replaced by the default, so both members are always
// callable.
ConversionViewModel::ConversionViewModel(QueueManager& queue, Discover discover,
                                         WarmDates warmDates, QObject* parent)
    : QObject(parent), m_queue(queue),
      m_discover(discover ? std::move(discover) : defaultDiscover(queue)),
      m_warmDates(warmDates ? std::move(warmDates) : WarmDates(&defaultWarmDates)) {}

// A scan still running finds the view model gone after its next await and
// ends there.
ConversionViewModel::~ConversionViewModel() = default;

ConversionViewModel::Discover ConversionViewModel::defaultDiscover(QueueManager& queue) {
    // The queue's FFmpegWrapper is captured by pointer, so the returned function relies on the
    // queue outliving it.
    FFmpegWrapper* ffmpeg = &queue.ffmpeg();
    return [ffmpeg](QString folder) {
        return DJIFolderReader::discover(std::move(folder), ffmpeg);
    };
}

QCoro::Task<ConversionViewModel::StartDates>
ConversionViewModel::defaultWarmDates(QList<RecordGroup> groups, std::optional<QDateTime> override,
                                      QTimeZone calendar) {
    // Reads every first sidecar and first clip's dates: away from the GUI
    // thread, on the pool meant for reads that may hang.
    QFuture<StartDates> resolving = QtConcurrent::run(&blockingWorkPool(), [groups, override,
                                                                            calendar] {
        StartDates dates;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (const RecordGroup& group : groups) {
            if (group.clips.isEmpty()) {
                continue; // a recording without clips has no stable id to key it by
            }
            dates.insert(
                group.id(),
                RecordingStartResolver::resolve(group.clips.first(), override, calendar, now).date);
        }
        return dates;
    });
    StartDates dates = co_await resolving;
    co_return dates;
}

void ConversionViewModel::setSettings(const ConversionSettings& settings) {
    if (m_settings == settings) {
        return;
    }
    m_settings = settings;
    emit settingsChanged();
}

void ConversionViewModel::setRenameEnabled(bool enabled) {
    if (m_renameEnabled != enabled) {
        m_renameEnabled = enabled;
        emit renameChanged();
    }
}

void ConversionViewModel::setRenameOptions(const RenamePatternEngine::Options& options) {
    if (!(m_renameOptions == options)) {
        m_renameOptions = options;
        emit renameChanged();
    }
}

void ConversionViewModel::setStatusMessage(const std::optional<QString>& message) {
    if (m_statusMessage != message) {
        m_statusMessage = message;
        emit statusMessageChanged();
    }
}

void ConversionViewModel::chooseSourceFolder() {
    if (!m_chooser) {
        return;
    }
    const auto folder = m_chooser->chooseFolder(
        {QStringLiteral("Choose"), QStringLiteral("Choose a media folder (e.g. DCIM/100MEDIA)"),
         false});
    // A cancelled dialog gives no folder and leaves the source and the scan untouched.
    if (folder) {
        setSource(*folder);
    }
}

void ConversionViewModel::setSource(const QString& folder) {
    m_sourceFolder = folder;
    emit sourceFolderChanged();
    // The output folder follows the source only while none is set; once set, it is kept for later
    // sources.
    if (!m_outputFolder) {
        m_outputFolder = folder;
        emit outputFolderChanged();
    }
    scan(folder);
}

void ConversionViewModel::scan(const QString& folder) {
    // The pre-incremented value names this scan; any scan started later raises the counter, so
    // runScan's comparison then drops this one.
    const quint64 generation = ++m_scanGeneration;
    m_publishedGeneration.reset();
    m_selectedGroupIDs.clear();
    m_isScanning = true;
    m_groups.clear();
    m_generations.clear();
    m_facts.clear();
    m_positionByID.clear();
    m_parseErrors.clear();
    m_skippedFiles.clear();
    m_resolvedStartCache.clear();
    m_recordingFilter = RecordingFilter::all;
    m_sortKey = SortKey::found;
    m_sortAscending = true;
    m_searchText.clear();
    setStatusMessage(QStringLiteral("Scanning ") + folderName(folder) + QStringLiteral("\u2026"));
    emit isScanningChanged();
    emit groupsChanged();
    emit selectionChanged();
    emit listQueryChanged();
    // Posted, so the scanning state is visible before any result can arrive.
    QMetaObject::invokeMethod(
        this,
        [self = QPointer(this), discover = m_discover, warm = m_warmDates, folder, generation] {
            // The returned task is not awaited; the coroutine goes on by itself, holding copies of
            // the functions and the folder and only a QPointer to the view model.
            runScan(self, discover, warm, folder, generation);
        },
        Qt::QueuedConnection);
}

QCoro::Task<> ConversionViewModel::runScan(QPointer<ConversionViewModel> self, Discover discover,
                                           WarmDates warmDates, QString folder,
                                           quint64 generation) {
    auto discovering = discover(folder);
    const DJIFolderReader::Discovery discovery = co_await discovering;
    // Either check failing ends the task without touching the view model or emitting
    // scanTaskFinished.
    if (!self || self->m_scanGeneration != generation) {
        co_return;
    }
    // The start dates belong to the scan's result: resolved once, on a
    // worker, before the recordings are shown, so that sorting, row texts and
    // naming answer from memory and never read the card.
    StartDates dates;
    // An empty discovery skips the warm-up, leaving the dates empty and the revision unchanged.
    if (!discovery.groups.isEmpty()) {
        // The date override and calendar are read at this moment, so changes made while discovery
        // ran are used.
        auto warming = warmDates(discovery.groups, self->m_settings.dateOverride, self->m_calendar);
        dates = co_await warming;
        if (!self || self->m_scanGeneration != generation) {
            co_return;
        }
    }
    // The cache is filled before publishing, so listeners of the groupsChanged sent inside
    // publishScanSummary already see the resolved dates.
    self->m_resolvedStartCache = std::move(dates);
    self->publishScanSummary(discovery, folder, generation);
    if (!discovery.groups.isEmpty()) {
        ++self->m_startDateRevision;
        emit self->startDateRevisionChanged();
    }
    emit self->scanTaskFinished(generation);
}

void ConversionViewModel::buildFacts(const QHash<QString, WatchFileGeneration>& generations) {
    m_facts.clear();
    // m_facts is rebuilt in step with m_groups: element i describes m_groups[i].
    m_facts.reserve(size_t(m_groups.size()));
    m_positionByID.clear();
    const QCollator& collator = ConversionViewModel::nameCollator();
    for (qsizetype i = 0; i < m_groups.size(); ++i) {
        const RecordGroup& group = m_groups.at(i);
        const MediaTime total = group.totalDuration();
        qint64 bytes = 0;
        QList<qint64> clipBytes;
        clipBytes.reserve(group.clips.size());
        for (const DJIClip& clip : group.clips) {
            // The sizes the scan recorded; a clip it did not record is read once here.
            const auto generation = generations.constFind(clip.videoFilePath);
            clipBytes.append(generation != generations.constEnd() ? generation->sample.size
                                                                  : clip.fileSize());
            bytes += clipBytes.last();
        }
        const QString name = group.displayName();
        m_facts.push_back(
            Facts{name, collator.sortKey(name), total.seconds(), bytes, std::move(clipBytes)});
        // A group without clips still gets facts but no position entry, so it cannot be found by
        // id.
        if (!group.clips.isEmpty()) {
            m_positionByID.insert(group.id(), i);
        }
    }
}

void ConversionViewModel::publishScanSummary(const DJIFolderReader::Discovery& discovery,
                                             const QString& folder, quint64 generation) {
    // Recording the generation first marks this scan as the one the list now shows.
    m_publishedGeneration = generation;
    m_groups = discovery.groups;
    m_generations = discovery.metadataGenerations;
    m_parseErrors = discovery.errors;
    m_skippedFiles = discovery.skippedNonDJI;
    buildFacts(discovery.metadataGenerations);
    emit groupsChanged();
    // selectSplits runs after the facts are built and groupsChanged is sent, so the default
    // selection sees the new groups, and the selected count below is taken after it.
    selectSplits();
    m_isScanning = false;
    emit isScanningChanged();

    const qint64 clips = DJIFolderReader::totalClipCount(m_groups);
    const qint64 groups = m_groups.size();
    const qint64 selected = m_selectedGroupIDs.size();
    const qint64 skipped = m_skippedFiles.size();
    const QString name = folderName(folder);
    QString text;
    if (groups > 0) {
        text = QStringLiteral("Found %1 segment%2 in %3 group%4.")
                   .arg(clips)
                   .arg(plural(clips))
                   .arg(groups)
                   .arg(plural(groups));
        if (selected > 0) {
            // chop(1) drops the closing period so the selection clause continues the sentence, as
            // in "Found 3 segments in 2 groups — 1 split recording selected."
            text.chop(1);
            text += QStringLiteral(" \u2014 %1 split recording%2 selected.")
                        .arg(selected)
                        .arg(plural(selected));
        }
    } else if (skipped == 0) {
        // With no groups, the number of skipped files that aren't recordings chooses the wording:
        // none, exactly one, or several.
        text = QStringLiteral("No video segments found in ") + name + QStringLiteral(".");
    } else if (skipped == 1) {
        text = QStringLiteral("No recordings found in ") + name +
               QStringLiteral(" \u2014 1 file isn't named like a DJI or GoPro recording.");
    } else {
        text = QStringLiteral("No recordings found in ") + name +
               QStringLiteral(" \u2014 %1 files aren't named like DJI or GoPro recordings.")
                   .arg(skipped);
    }
    setStatusMessage(text);
}
