/*
 * Derives the review sheet's title, summary and decision key from one ReviewRecord. Title and
 * summary read only the group's first clip. The key comes from a WatchRecordingIdentity built on
 * the record's descriptor.
 */
#include "Views/Models/ReviewRecordPresenter.h"

namespace ReviewRecordPresenter {

QString title(const WatchFolderCoordinator::ReviewRecord& record) {
    if (record.group.clips.isEmpty()) {
        return QStringLiteral("Recording");
    }
    return record.group.clips.first().stem;
}

QString summary(const WatchFolderCoordinator::ReviewRecord& record, const QLocale& locale) {
    const QList<DJIClip>& clips = record.group.clips;
    QString date = QStringLiteral("Capture date unavailable");
    // The placeholder stays when there are no clips or when the first clip has no creation date or
    // an invalid one. A valid date is converted to local time before formatting.
    if (!clips.isEmpty() && clips.first().creationDate && clips.first().creationDate->isValid()) {
        date = locale.toString(clips.first().creationDate->toLocalTime(), QLocale::ShortFormat);
    }
    return QString::number(clips.size()) + QStringLiteral(" clips \u00B7 ") + date;
}

QString historyKey(const WatchFolderCoordinator::ReviewRecord& record) {
    return WatchRecordingIdentity(record.descriptor).historyKey();
}

} // namespace ReviewRecordPresenter
