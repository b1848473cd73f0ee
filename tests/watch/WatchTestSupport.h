#pragma once

#include "Core/DJIClip.h"
#include "Core/RecordGroup.h"
#include "Watch/WatchFolderManager.h"
#include "Watch/WatchFolderSettings.h"

#include "../queue/QueueTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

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

// A folder that polls every 0.1 s and settles after 0.6 s quiet.
inline WatchFolderSettings quickSettings() {
    WatchFolderSettings quick = WatchFolderSettings::defaults();
    quick.pollInterval = 0.1;
    // Far wider than the 350 ms between writes of the growing piece in the
    // end-to-end test, so a loaded machine that wakes late does not see it
    // settle early.
    quick.quietWindow = 2.0;
    quick.discoverTimeout = 60;
    return quick;
}

using QueueTest::readFile;
using QueueTest::writeFile;

// Runs the event loop until the condition holds or the time is up.
inline bool waitUntil(const std::function<bool()>& condition, int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

inline QCoro::Task<DJIFolderReader::Discovery> nothingFound() {
    co_return DJIFolderReader::Discovery{};
}
inline QCoro::Task<std::optional<QStringList>> nothingListed() {
    co_return QStringList{};
}

// Coordinators that find nothing: the folders stay quiet.
inline void quietCoordinators(WatchFolderManager::Options& options) {
    options.coordinatorServices.discover = [](QString) {
        return nothingFound();
    };
    options.coordinatorServices.membershipReader = [](QString) {
        return nothingListed();
    };
}

} // namespace WatchTest
