/*
 * Builds one display line per clip of a split recording, in clip order: a tree glyph, the video
 * and sidecar file names, the duration and the size. Duration and size are formatted by
 * RowFormatting, and each size is matched to its clip by index into clipBytes.
 */
#include "Views/Models/SegmentLines.h"

#include "Views/Models/RowFormatting.h"

#include <QFileInfo>

namespace SegmentLines {
namespace {

// From the stored path alone: QFileInfo reads nothing until asked for facts.
QString lastComponent(const QString& path) {
    return QFileInfo(path).fileName();
}

} // namespace

QList<SegmentLine> of(const RecordGroup& group, const QList<qint64>& clipBytes) {
    QList<SegmentLine> lines;
    const qsizetype count = group.clips.size();
    lines.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const DJIClip& clip = group.clips.at(i);
        SegmentLine line;
        line.id = clip.id;
        // With a single clip, that clip is also the last one, so it gets "└".
        line.glyph = i == count - 1 ? QStringLiteral("└") : QStringLiteral("├");
        line.fileName = lastComponent(clip.videoFilePath);
        // Without a subtitle path, sidecar stays an empty string.
        if (clip.srtFilePath) {
            line.sidecar = QStringLiteral("+ ") + lastComponent(*clip.srtFilePath);
        }
        line.duration = RowFormatting::formatDuration(clip.duration().seconds());
        // value(i, 0) makes a clipBytes list shorter than the clip list yield 0, which shows as "0
        // MB".
        line.size = RowFormatting::formatBytes(clipBytes.value(i, 0));
        lines.append(line);
    }
    return lines;
}

} // namespace SegmentLines
