#pragma once

#include "Core/RecordGroup.h"

#include <QUuid>

// In-memory clips and recordings for the presenters' tables: nothing on disk.
namespace ViewModelTest {

inline DJIClip clip(const QString& stem, qint64 value = 30000, qint32 timescale = 1000) {
    DJIClip c;
    c.id = QUuid::createUuid();
    c.stem = stem;
    c.videoFilePath = QStringLiteral("/card/DCIM/") + stem + QStringLiteral(".MP4");
    c.durationValue = value;
    c.durationTimescale = timescale;
    return c;
}

// Split with two clips or more, single otherwise.
inline RecordGroup group(QList<DJIClip> clips) {
    RecordGroup g;
    g.groupType = clips.size() > 1 ? RecordGroup::GroupType::split : RecordGroup::GroupType::single;
    g.clips = std::move(clips);
    g.groupIndex = 1;
    return g;
}

} // namespace ViewModelTest
