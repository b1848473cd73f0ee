#pragma once

#include "Core/DJIClip.h"
#include "Core/RecordGroup.h"

#include <QFile>

namespace WatchTest {

inline DJIClip clip(const QString& path, qint64 index,
                    DJIFilenameParser::CameraFamily family = DJIFilenameParser::CameraFamily::dji) {
    DJIClip c;
    c.id = QUuid::createUuid();
    c.videoFilePath = path;
    c.stem = path.section(u'/', -1).section(u'.', 0, 0);
    c.index = index;
    c.family = family;
    return c;
}

inline RecordGroup group(QList<DJIClip> clips) {
    RecordGroup g;
    g.clips = std::move(clips);
    return g;
}

inline QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        f.write(bytes);
    }
}

} // namespace WatchTest
