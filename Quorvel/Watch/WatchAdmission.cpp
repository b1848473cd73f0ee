/*
 * Supplies the queue with the step that records a confirmed watch admission in a folder's history.
 * Any ledger error is turned into its message, so the queue sees success as nothing and failure as
 * text. With a live coordinator, recording goes through that coordinator. Without one, a ledger is
 * opened afresh from the snapshot's namespace through the given opener.
 */
#include "Watch/WatchAdmission.h"

#include "Queue/QueueManager.h"
#include "Watch/WatchFolderCoordinator.h"
#include "Watch/WatchStorage.h"

namespace WatchAdmission {

namespace {

std::optional<QString> failureOf(const Result<Done, ProcessedGroupLedger::LedgerError>& result) {
    if (result.ok()) {
        return std::nullopt;
    }
    return result.error().message();
}

} // namespace

AdmissionLedger defaultAdmissionLedger(const std::optional<QString>& base) {
    // The lambda captures base by value, so the opener outlives the caller's argument; each call
    // builds a new ledger, which reads its file again.
    return [base](const QUuid& entryID) {
        return ProcessedGroupLedger(WatchStorage::historyDirectory(entryID, base));
    };
}

bool confirmWatchAdmission(QueueManager& queue, const QUuid& jobID,
                           WatchFolderCoordinator& coordinator) {
    return queue.confirmWatchAdmission(jobID, [&coordinator](const WatchIdentitySnapshot& s) {
        return failureOf(coordinator.recordAdmission(s));
    });
}

bool confirmWatchAdmission(QueueManager& queue, const QUuid& jobID,
                           WatchFolderCoordinator* coordinator,
                           const AdmissionLedger& admissionLedger) {
    if (coordinator) {
        return confirmWatchAdmission(queue, jobID, *coordinator);
    }
    // Without a coordinator, the namespace string is parsed into a folder id; one that does not
    // parse fails the admission with the storage-unavailable text instead of opening any history.
    return queue.confirmWatchAdmission(
        jobID, [&admissionLedger](const WatchIdentitySnapshot& s) -> std::optional<QString> {
            // A stored text never becomes a path: only an identifier names a folder.
            const auto entryID = WatchStorage::parseNamespace(s.ledgerNamespace);
            if (!entryID) {
                return ProcessedGroupLedger::storageUnavailableText();
            }
            // A fresh ledger for each retry; if its load failed, record reports that kept failure
            // rather than writing.
            ProcessedGroupLedger ledger = admissionLedger(*entryID);
            return failureOf(ledger.record(WatchRecordingIdentity(s.descriptor),
                                           ProcessedGroupLedger::Resolution::admitted));
        });
}

} // namespace WatchAdmission
