#pragma once

#include "Watch/WatchFolderCoordinator.h"

#include <QLocale>
#include <QString>

// What the history review sheet says of one recording that waits for a
// decision. Stems and reasons come from the card and are shown as plain text.
namespace ReviewRecordPresenter {

// The first clip's stem; "Recording" without clips.
QString title(const WatchFolderCoordinator::ReviewRecord& record);
// "<n> clips · <first clip's creation date>", or "Capture date unavailable"
// in place of the date. The date is the locale's short date and time.
QString summary(const WatchFolderCoordinator::ReviewRecord& record,
                const QLocale& locale = QLocale());
// "v" + identity version + ":" + digest: the key the decision is stored under.
QString historyKey(const WatchFolderCoordinator::ReviewRecord& record);

} // namespace ReviewRecordPresenter
