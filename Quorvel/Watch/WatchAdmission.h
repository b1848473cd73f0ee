#pragma once

#include "Watch/ProcessedGroupLedger.h"

#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class QueueManager;
class WatchFolderCoordinator;

// The watch folders' side of confirming an admission: which history records
// the recording. The queue runs the stored steps around it.
namespace WatchAdmission {

// Opens the history of a watched folder by its id.
using AdmissionLedger = std::function<ProcessedGroupLedger(const QUuid& entryID)>;
// Histories under "WatchFolders/<ID>" of the base folder (the application's
// storage folder when none is given), written atomically.
AdmissionLedger defaultAdmissionLedger(const std::optional<QString>& base = std::nullopt);

// Right after the coordinator added the job: recorded through it.
bool confirmWatchAdmission(QueueManager& queue, const QUuid& jobID,
                           WatchFolderCoordinator& coordinator);
// The retry of an unfinished admission: through the folder's live coordinator
// when one is given, else through a history opened for the snapshot's
// namespace (which must be a watched folder's id).
bool confirmWatchAdmission(QueueManager& queue, const QUuid& jobID,
                           WatchFolderCoordinator* coordinator,
                           const AdmissionLedger& admissionLedger);

} // namespace WatchAdmission
