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
