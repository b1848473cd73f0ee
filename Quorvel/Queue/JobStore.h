#pragma once

#include "Core/ConversionJob.h"
#include "Queue/BackgroundFileWriter.h"
#include "Queue/QueueFileIO.h"
#include "Queue/QueueRecoveryState.h"

#include <QFlags>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

// The list of jobs that the processing loop and the editing operations share.
// Every change goes through it and is announced as exactly what changed, in
// the shape a list model needs: rows inserted, rows removed, one row changed
// (with the kinds of fields that changed), or the whole list replaced. Each
// insertion, removal and reset is announced before and after it happens.
// It also keeps the list in "queue.json": restores it at launch (copying an
// unreadable file aside), and saves it through a writer thread of its own.
// Lives on the GUI thread; apart from loading and saving, nothing here
// touches the file system except `rememberFolders`, which the queue calls
// when jobs are added.
class JobStore : public QObject {
    Q_OBJECT

public:
    enum class Field {
        status = 0x1,       // status, and the finishing mark
        progress = 0x2,     // join progress
        verification = 0x4, // verification state, result and progress
        names = 0x8,        // planned destination and published outputs
        other = 0x10,       // anything else
    };
    Q_DECLARE_FLAGS(Fields, Field)

    explicit JobStore(QObject* parent = nullptr);

    // --- storage -----------------------------------------------------------
    // Writes the encoded list to the file; may fail.
    using WriteQueue =
        std::function<Result<Done, QueueFileError>(const QByteArray& bytes, const QString& path)>;
    // Copies an unreadable queue file aside; may fail.
    using PreserveUnreadableQueue =
        std::function<Result<Done, QueueFileError>(const QString& from, const QString& to)>;
    struct Storage {
        std::optional<QString> queueFile; // none: nothing persists
        WriteQueue write;
        PreserveUnreadableQueue preserveUnreadable;
        // Receives the console lines of loading and saving.
        std::function<void(const QString& message)> log;
    };
    // Where and how the list is kept; set once, before load().
    void setStorage(Storage storage);
    // Replaces the list with the stored one: finished jobs are dropped, an
    // interrupted job is pending again (completed, unverified, when its output
    // was published), a job whose folder no longer resolves fails. An
    // unreadable file is copied aside; when even that fails, saves stay
    // blocked for the run.
    void load();
    // Writes the whole list now, after every save handed on before it; true
    // when the file was written.
    bool save();
    // Hands a snapshot of the list to the writer thread (encoded and written
    // there, in order, only the newest of a burst); a failure shows as the
    // persistence error. False when the list cannot be stored at all.
    bool requestSave();
    // Waits until every save handed on is on disk.
    void waitForSaves();
    // Whether the list may be stored now; sets the error when there is no storage.
    bool maySave();
    // Shared with whoever waits for the saves off this thread.
    const std::shared_ptr<BackgroundFileWriter>& writer() const { return m_writer; }
    const std::optional<QString>& queueFile() const { return m_storage.queueFile; }
    const std::optional<QString>& persistenceError() const { return m_persistenceError; }
    const std::optional<QueueRecoveryState>& recoveryState() const { return m_recoveryState; }
    // Jobs pending when the list was loaded.
    int restoredJobCount() const { return m_restoredJobCount; }
    // Removes the loaded jobs that are still pending (not those added since)
    // and forgets which were loaded; the removed jobs.
    QList<ConversionJob> removeRestoredPending();
    // The list as "queue.json" holds it. Reads only the list: any thread.
    static QByteArray encode(const QList<ConversionJob>& jobs);

    const QList<ConversionJob>& jobs() const { return m_jobs; }
    qsizetype size() const { return m_jobs.size(); }
    std::optional<qsizetype> indexOf(const QUuid& id) const;
    const ConversionJob* find(const QUuid& id) const;

    // Appends the jobs at the end as one insertion.
    void append(QList<ConversionJob> jobs);
    // Changes one job in place; false when it is gone. Announces the row with
    // the fields that differ afterwards, nothing when nothing does.
    bool update(const QUuid& id, const std::function<void(ConversionJob&)>& change);
    // Changes every job the test picks, one row announcement each; the number changed.
    int updateEach(const std::function<bool(const ConversionJob&)>& pick,
                   const std::function<void(ConversionJob&)>& change);
    // Removes every job the test picks, announced as runs of adjacent rows
    // from the back; the removed jobs in list order.
    QList<ConversionJob> removeIf(const std::function<bool(const ConversionJob&)>& pick);
    // Replaces the whole list.
    void replace(QList<ConversionJob> jobs);

    int count(JobStatus::Type type) const;
    // The fields that differ between two states of one job (the older
    // verification record is carried unchanged and never looked at).
    static Fields difference(const ConversionJob& before, const ConversionJob& after);

    // --- names -------------------------------------------------------------
    // The key two output paths share when they name one file: the canonical
    // folder (links resolved, remembered) and the name, case-folded. Answers
    // from memory for every folder remembered; another folder is resolved
    // once and remembered.
    QString outputKey(const QString& path) const;
    // Resolves and remembers the canonical folders of the jobs' outputs, so
    // that later name checks answer from memory.
    void rememberFolders(const QList<ConversionJob>& jobs) const;

    // Output names the listed jobs hold, built in one pass: planned names by
    // job, and every name a job published.
    class TakenNames {
    public:
        TakenNames(const JobStore& store);
        // Another job than the excluded one plans the path, or any job wrote it.
        bool contains(const QString& key, const std::optional<QUuid>& excluding) const;
        void addPlanned(const QString& key, const QUuid& job);

    private:
        QMultiHash<QString, QUuid> m_planned;
        QSet<QString> m_written;
    };

signals:
    void jobsAboutToBeInserted(int first, int last);
    void jobsInserted(int first, int last);
    void jobsAboutToBeRemoved(int first, int last);
    void jobsRemoved(int first, int last);
    void jobChanged(int row, const QUuid& id, JobStore::Fields fields);
    void jobsAboutToBeReset();
    void jobsReset();
    // Any of the above, after it happened.
    void changed();
    void persistenceErrorChanged();
    void recoveryStateChanged();

private:
    void reindex();
    static QString outputFolder(const QString& path);
    void say(const QString& message) const;
    void recoverUnreadable(const QString& queueFile, const QString& reason);
    void setPersistenceError(const std::optional<QString>& error);
    // Applies a save's outcome unless a newer save's has been applied; the outcome.
    bool applySaveResult(quint64 save, const Result<Done, QueueFileError>& written);

    QList<ConversionJob> m_jobs;
    QHash<QUuid, qsizetype> m_rows;
    mutable QHash<QString, QString> m_canonicalFolders;

    Storage m_storage;
    int m_restoredJobCount = 0;
    QSet<QUuid> m_restoredJobIds; // pending when the list was loaded
    std::optional<QString> m_persistenceError;
    std::optional<QueueRecoveryState> m_recoveryState;
    quint64 m_saveCount = 0;   // saves begun
    quint64 m_appliedSave = 0; // the newest save whose outcome was applied
    // Destroyed with the store, once the last save is on disk.
    std::shared_ptr<BackgroundFileWriter> m_writer = std::make_shared<BackgroundFileWriter>();
};

Q_DECLARE_OPERATORS_FOR_FLAGS(JobStore::Fields)
