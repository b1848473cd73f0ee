#include "Core/RecordGroup.h"

QUuid RecordGroup::id() const {
    // A recording without clips still needs one id for its whole life, or
    // the selection and the list's open rows could never hold it.
    static const QUuid space(QStringLiteral("{6f1c4d52-8b0e-4f6a-9c3d-2e7a5b9d1f40}"));
    return clips.isEmpty()
               ? QUuid::createUuidV5(space, QStringLiteral("recording %1").arg(groupIndex))
               : clips.first().id;
}

MediaTime RecordGroup::totalDuration() const {
    MediaTime total{0, 1};
    for (const DJIClip& clip : clips) {
        total = total + clip.duration();
    }
    return total;
}

QString RecordGroup::displayName() const {
    if (clips.isEmpty()) {
        return QStringLiteral("Recording %1").arg(groupIndex);
    }
    if (clips.size() == 1) {
        return clips.first().stem;
    }
    return clips.first().stem + QStringLiteral(" \u2013 ") + clips.last().stem;
}
