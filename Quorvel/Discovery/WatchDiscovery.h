#pragma once

#include "Core/RecordGroup.h"
#include "Discovery/WatchFileGeneration.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace DJIFolderReader {
struct Discovery;
}

// The watch folders' view of one discovery: the recordings, the generation
// each accepted video had while it was read, and the videos to read again
// once they settle. Parse errors and skipped names do not matter there.
struct WatchDiscovery {
    QList<RecordGroup> groups;
    QHash<QString, WatchFileGeneration> generations;
    QStringList retryPaths;

    static WatchDiscovery from(const DJIFolderReader::Discovery& discovery);
};
