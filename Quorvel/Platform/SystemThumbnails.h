#pragma once

#include <QImage>
#include <QString>

// The desktop's shared thumbnail cache (freedesktop.org layout), read only:
// $XDG_CACHE_HOME/thumbnails/{large,normal}/<md5 of the file's URI>.png.
// A cached image counts only while its "Thumb::MTime" equals the file's
// modification time in whole seconds; anything else is stale or foreign and
// is ignored. Nothing is ever written. Blocking file reads; any thread.
namespace SystemThumbnails {

// The cache folder: $XDG_CACHE_HOME/thumbnails (~/.cache/thumbnails when unset).
QString cacheRoot();
// "<md5 of file:// URI>.png" for an absolute path.
QString thumbnailFileName(const QString& filePath);
// The largest valid cached thumbnail of the file, or a null image.
QImage lookup(const QString& filePath);

} // namespace SystemThumbnails
