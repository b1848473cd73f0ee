#pragma once

#include "Core/DJIClip.h"

#include <QFuture>
#include <QImage>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <stop_token>

class FFmpegWrapper;
class QThread;
class ThumbnailWorker;

// Makes and caches the small preview images of the recordings list.
//
// Everything runs on a thread of the manager's own: the desktop's thumbnail
// cache is asked first; when it has nothing valid, the first frame is grabbed
// with ffmpeg, 320 pixels wide, through three slots handed out first come,
// first served. Finished results, empty ones included, are kept per clip id in
// a cache of 100 entries evicting the least recently used; requests for a clip
// whose generation is in flight share it.
//
// A caller that no longer wants a thumbnail (its row left the screen) asks
// its stop token to stop: its future finishes empty at once, and when nobody
// else waits for that clip and its grab has not started, the generation is
// dropped, takes no slot and caches nothing. A grab once started runs to its
// end and is cached, so a row that comes back finds it.
class ThumbnailManager : public QObject {
    Q_OBJECT
public:
    struct ClipThumbnails {
        QImage first;
        // Never filled; kept so a caller can fall back to it.
        QImage last;

        bool isEmpty() const { return first.isNull() && last.isNull(); }
        QImage image() const { return first.isNull() ? last : first; }
        bool operator==(const ClipThumbnails&) const = default;
    };

    // Grabs one frame of a file as an image, null on any problem.
    using Grab = std::function<QCoro::Task<QImage>(QString file, double atSeconds, qint64 width)>;
    // Looks a file up in a cache of ready thumbnails; null when it has none.
    using Lookup = std::function<QImage(const QString& file)>;

    static constexpr int maxCacheSize = 100;
    static constexpr int maxConcurrentExtractions = 3;
    static constexpr qint64 grabWidth = 320;

    // Grabs with `ffmpeg.extractFrame`, which must outlive the manager, and
    // looks up the desktop's thumbnail cache.
    explicit ThumbnailManager(FFmpegWrapper& ffmpeg, QObject* parent = nullptr);
    ThumbnailManager(Grab grab, Lookup lookup, QObject* parent = nullptr);
    ~ThumbnailManager() override;

    // Callable from any thread; the future finishes on the manager's thread.
    QFuture<ClipThumbnails> thumbnails(const DJIClip& clip, std::stop_token stop = {});

private:
    QThread* m_thread = nullptr;
    ThumbnailWorker* m_worker = nullptr;
};
