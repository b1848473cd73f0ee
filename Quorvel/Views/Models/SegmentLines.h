#pragma once

#include "Core/RecordGroup.h"

#include <QList>
#include <QString>
#include <QUuid>

// The clip lines under an open split recording, one per clip in order.
struct SegmentLine {
    QUuid id;
    // "├" for every clip but the last, "└" for the last.
    QString glyph;
    QString fileName;
    // "+ " and the sidecar's file name, empty without one.
    QString sidecar;
    QString duration;
    QString size;

    bool operator==(const SegmentLine&) const = default;
};

namespace SegmentLines {

// `clipBytes` holds each clip's size as the scan recorded it, by position; a
// size it lacks counts 0. Names come from the stored paths alone.
QList<SegmentLine> of(const RecordGroup& group, const QList<qint64>& clipBytes);

} // namespace SegmentLines
