#pragma once

#include "App/FolderChooser.h"
#include "App/RenamePatternEngine.h"
#include "Core/ClipParseError.h"
#include "Core/ConversionJob.h"
#include "Core/ConversionSettings.h"
#include "Core/RecordGroup.h"
#include "Discovery/DJIFolderReader.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QueueManager;

// Spaces and tabs trimmed from both ends; nothing when that leaves nothing.
std::optional<QString> nonEmptyTrimmed(const QString& text);

// The state behind the main window: source and output folders, job options,
// rename options, the recordings of the newest scan with the selection,
// filter, search and sort the list shows, and the status line. Lives on the
// GUI thread; split over ConversionViewModel*.cpp (scan, list, output).
class ConversionViewModel : public QObject {
    Q_OBJECT

public:
    enum class RecordingFilter { all, splits, singles };
    enum class SortKey { found, name, date, duration, size };
    static QList<SortKey> allSortKeys() {
        return {SortKey::found, SortKey::name, SortKey::date, SortKey::duration, SortKey::size};
    }

    // The sort record of one recording. The name key orders names with
    // embedded numbers by value and without regard to case.
    struct SortField {
        qint64 index = 0;
        QString name;
        std::optional<QDateTime> date;
        double duration = 0;
        qint64 bytes = 0;
        // Each clip's size in order, as the scan recorded it.
        QList<qint64> clipBytes;
    };

    struct RenamePreviewRow {
        QUuid id;
        QString original;
        QString result;
        bool operator==(const RenamePreviewRow&) const = default;
    };

    using StartDates = QHash<QUuid, std::optional<QDateTime>>;
    using Discover = std::function<QCoro::Task<DJIFolderReader::Discovery>(QString folder)>;
    using WarmDates = std::function<QCoro::Task<StartDates>(
        QList<RecordGroup> groups, std::optional<QDateTime> override, QTimeZone calendar)>;

    explicit ConversionViewModel(QueueManager& queue, Discover discover = {},
                                 WarmDates warmDates = {}, QObject* parent = nullptr);
    ~ConversionViewModel() override;

    static Discover defaultDiscover(QueueManager& queue);
    static QCoro::Task<StartDates> defaultWarmDates(QList<RecordGroup> groups,
                                                    std::optional<QDateTime> override,
                                                    QTimeZone calendar);

    QueueManager& queue() const { return m_queue; }
    // The folder dialog; none leaves the choosing commands without effect.
    void setFolderChooser(FolderChooser* chooser) { m_chooser = chooser; }
    // The time zone of dates in names and of camera wall clocks.
    const QTimeZone& calendar() const { return m_calendar; }
    void setCalendar(const QTimeZone& calendar) { m_calendar = calendar; }

    // --- state ---------------------------------------------------------------
    const std::optional<QString>& sourceFolder() const { return m_sourceFolder; }
    const std::optional<QString>& outputFolder() const { return m_outputFolder; }
    const ConversionSettings& settings() const { return m_settings; }
    void setSettings(const ConversionSettings& settings);
    bool showApplyFolderPrompt() const { return m_showApplyFolderPrompt; }
    void dismissApplyFolderPrompt();
    bool renameEnabled() const { return m_renameEnabled; }
    void setRenameEnabled(bool enabled);
    const RenamePatternEngine::Options& renameOptions() const { return m_renameOptions; }
    void setRenameOptions(const RenamePatternEngine::Options& options);
    int startDateRevision() const { return m_startDateRevision; }
    const QList<RecordGroup>& groups() const { return m_groups; }
    const QSet<QUuid>& selectedGroupIDs() const { return m_selectedGroupIDs; }
    RecordingFilter recordingFilter() const { return m_recordingFilter; }
    void setRecordingFilter(RecordingFilter filter);
    const QString& searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    SortKey sortKey() const { return m_sortKey; }
    bool sortAscending() const { return m_sortAscending; }
    const QList<ClipParseError>& parseErrors() const { return m_parseErrors; }
    const QStringList& skippedFiles() const { return m_skippedFiles; }
    bool isScanning() const { return m_isScanning; }
    const std::optional<QString>& statusMessage() const { return m_statusMessage; }
    quint64 scanGeneration() const { return m_scanGeneration; }
    const std::optional<quint64>& publishedGeneration() const { return m_publishedGeneration; }
    const StartDates& resolvedStartCache() const { return m_resolvedStartCache; }

    // --- source and scanning -------------------------------------------------
    void chooseSourceFolder();
    // Makes the folder the source (and the output when none is set) and scans it.
    void setSource(const QString& folder);
    // Starts a scan; a newer scan makes every older one leave no trace.
    void scan(const QString& folder);

    // --- the list ------------------------------------------------------------
    // The recordings that pass the filter and the search, in the chosen order.
    QList<RecordGroup> visibleGroups() const;
    qint64 totalSegmentCount() const;
    QList<RecordGroup> selectedGroups() const;
    void setSort(SortKey key);
    void toggleSelection(const RecordGroup& group);
    void selectAll();
    void selectSplits();
    void selectSingles();
    void selectNone();
    SortField sortField(const RecordGroup& group) const;
    // Whether a goes before b in ascending order, ties broken by discovery order.
    static bool sortPrecedes(const SortField& a, const SortField& b, SortKey key);
    static QList<RecordGroup> sortGroups(QList<std::pair<SortField, RecordGroup>> pairs,
                                         SortKey key, bool ascending);

    // --- output and the queue -------------------------------------------------
    void chooseOutputFolder();
    // Sets the output folder and, after a short pause, offers to move pending
    // jobs there when some point elsewhere.
    void setOutputFolder(const QString& folder);
    void applyOutputFolderToQueue();
    bool canAddToQueue() const;
    void addSelectedToQueue();
    QString defaultDestination(const RecordGroup& group, const QString& outputFolder,
                               bool isBatch) const;
    QStringList renamedOutputNames(const QList<RecordGroup>& groups, const QString& outputFolder);
    RenamePatternEngine::TakenNames takenOutputNames(const QString& outputFolder) const;
    // The recording's start as its scan resolved it (else its embedded
    // date); answers from memory, never from the card.
    std::optional<QDateTime> resolvedStartDate(const RecordGroup& group) const;
    QList<RenamePreviewRow> renamePreviewRows(int limit);
    // Whether an active job already holds the recording.
    bool isAlreadyQueued(const RecordGroup& group) const;

signals:
    void sourceFolderChanged();
    void outputFolderChanged();
    void settingsChanged();
    void showApplyFolderPromptChanged();
    void renameChanged();
    void startDateRevisionChanged();
    // groups, parse errors, skipped files, published generation
    void groupsChanged();
    void selectionChanged();
    // filter, search text, sort key or direction
    void listQueryChanged();
    void isScanningChanged();
    void statusMessageChanged();
    // The scan task of that generation has ended (published, warmed or dropped).
    void scanTaskFinished(quint64 generation);

private:
    static const QCollator& nameCollator();

    struct Facts {
        QString displayName;
        QCollatorSortKey nameKey;
        double duration = 0;
        qint64 bytes = 0;
        QList<qint64> clipBytes;
    };

    static QCoro::Task<> runScan(QPointer<ConversionViewModel> self, Discover discover,
                                 WarmDates warmDates, QString folder, quint64 generation);
    static QCoro::Task<> offerApplyFolderPrompt(QPointer<ConversionViewModel> self, QString folder);
    void publishScanSummary(const DJIFolderReader::Discovery& discovery, const QString& folder,
                            quint64 generation);
    void setStatusMessage(const std::optional<QString>& message);
    void setSelection(QSet<QUuid> ids);
    // The start date the list sorts and shows: resolved, else embedded.
    std::optional<QDateTime> listDate(const RecordGroup& group) const;
    void buildFacts(const QHash<QString, WatchFileGeneration>& generations);
    bool passes(qsizetype position, const std::optional<QString>& query) const;
    // Rendered and made unique one after another against the taken names.
    QStringList renderStems(const QList<RecordGroup>& groups,
                            RenamePatternEngine::TakenNames taken);
    // Hands the built jobs to the queue: one name pass and one save.
    void enqueue(const QList<ConversionJob>& jobs);

    QueueManager& m_queue;
    const Discover m_discover;
    const WarmDates m_warmDates;
    FolderChooser* m_chooser = nullptr;
    QTimeZone m_calendar = QTimeZone::systemTimeZone();
    quint64 m_scanGeneration = 0;
    std::optional<quint64> m_publishedGeneration;
    std::optional<QString> m_sourceFolder;
    std::optional<QString> m_outputFolder;
    ConversionSettings m_settings;
    bool m_showApplyFolderPrompt = false;
    bool m_renameEnabled = false;
    RenamePatternEngine::Options m_renameOptions{QStringLiteral("{name}_{date}_joined"), 1, 3};
    StartDates m_resolvedStartCache;
    int m_startDateRevision = 0;
    QList<RecordGroup> m_groups;
    // Each video's file generation as the newest scan read it (lstat).
    QHash<QString, WatchFileGeneration> m_generations;
    std::vector<Facts> m_facts; // one per element of m_groups
    QHash<QUuid, qsizetype> m_positionByID;
    QSet<QUuid> m_selectedGroupIDs;
    RecordingFilter m_recordingFilter = RecordingFilter::all;
    QString m_searchText;
    SortKey m_sortKey = SortKey::found;
    bool m_sortAscending = true;
    QList<ClipParseError> m_parseErrors;
    QStringList m_skippedFiles;
    bool m_isScanning = false;
    std::optional<QString> m_statusMessage;
};
