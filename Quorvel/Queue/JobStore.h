#pragma once

#include "Core/ConversionJob.h"

#include <QFlags>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

// The list of jobs that the processing loop and the editing operations share.
// Every change goes through it and is announced as exactly what changed, in
// the shape a list model needs: rows inserted, rows removed, one row changed
// (with the kinds of fields that changed), or the whole list replaced. Each
// insertion, removal and reset is announced before and after it happens.
// Lives on the GUI thread; nothing here touches the file system except
// `rememberFolders`, which the queue calls when jobs are added.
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

private:
    void reindex();
    static QString outputFolder(const QString& path);

    QList<ConversionJob> m_jobs;
    QHash<QUuid, qsizetype> m_rows;
    mutable QHash<QString, QString> m_canonicalFolders;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(JobStore::Fields)
