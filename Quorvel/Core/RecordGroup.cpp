#include "Core/RecordGroup.h"

QUuid RecordGroup::id() const {
    return clips.isEmpty() ? QUuid::createUuid() : clips.first().id;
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
