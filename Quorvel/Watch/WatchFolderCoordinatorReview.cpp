/*
 * Manages approvals made through review. revalidateApprovals marks an approval invalidated as soon
 * as any file it recorded no longer matches the disk. applyReviewDecision refreshes membership
 * first. It then writes the chosen resolution to the ledger and stores the record's file
 * generations as the approval, so later file changes can invalidate it.
 */
#include "Watch/WatchFolderCoordinator.h"

void WatchFolderCoordinator::revalidateApprovals() {
    for (auto it = m_approvedGenerations.cbegin(); it != m_approvedGenerations.cend(); ++it) {
        for (auto file = it.value().cbegin(); file != it.value().cend(); ++file) {
            if (!isGenerationCurrent(file.key(), file.value())) {
                m_invalidatedApprovals.insert(it.key());
                break;
            }
        }
    }
}

QCoro::Task<>
WatchFolderCoordinator::applyReviewDecision(QString id,
                                            ProcessedGroupLedger::Resolution resolution) {
    if (!m_currentRoot) {
        co_return;
    }
    const QPointer<WatchFolderCoordinator> self(this);
    auto read = refreshMembership(*m_currentRoot);
    const auto snapshot = co_await std::move(read);
    if (!self || !snapshot) {
        co_return;
    }
    const auto dropRecords = [this, &id] {
        QList<ReviewRecord> kept = m_reviewRecords;
        kept.removeIf([&id](const ReviewRecord& record) { return record.id() == id; });
        if (kept.size() != m_reviewRecords.size()) {
            setReviewRecords(std::move(kept));
        }
    };
    // An admitted resolution or a disabled coordinator only removes the record; nothing is written
    // to the ledger.
    if (m_disabled || resolution == ProcessedGroupLedger::Resolution::admitted) {
        dropRecords();
        co_return;
    }
    const auto found =
        std::find_if(m_reviewRecords.cbegin(), m_reviewRecords.cend(),
                     [&id](const ReviewRecord& record) { return record.id() == id; });
    if (found == m_reviewRecords.cend()) {
        co_return;
    }
    const ReviewRecord record = *found;
    // A record whose files changed since it was made is discarded instead of approved.
    if (!isRecordStillValid(record)) {
        dropRecords();
        co_return;
    }
    const auto recorded = m_ledger.record(WatchRecordingIdentity(record.descriptor), resolution);
    // A failed ledger write keeps the record for another attempt.
    if (!recorded.ok()) {
        setStatus(Status::historyUnavailable());
        co_return;
    }
    m_invalidatedApprovals.remove(id);
    m_approvedGenerations.insert(id, record.generations);
    dropRecords();
}
