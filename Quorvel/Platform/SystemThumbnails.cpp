#include "Platform/SystemThumbnails.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QStandardPaths>
#include <QUrl>

namespace SystemThumbnails {

QString cacheRoot() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/thumbnails");
}

QString thumbnailFileName(const QString& filePath) {
    const QByteArray uri = QUrl::fromLocalFile(QFileInfo(filePath).absoluteFilePath()).toEncoded();
    return QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex()) +
           QStringLiteral(".png");
}

QImage lookup(const QString& filePath) {
    const QFileInfo file(filePath);
    if (!file.isFile()) {
        return {};
    }
    // The stamp is the modification time in whole seconds, compared as decimal text, so a file
    // rewritten within the same second still matches.
    const QString mtime = QString::number(file.lastModified().toSecsSinceEpoch());
    const QString name = thumbnailFileName(filePath);
    // Large is tried first so the bigger valid image wins; a missing, unreadable or stale large
    // entry falls through to normal.
    for (const QString& size : {QStringLiteral("large"), QStringLiteral("normal")}) {
        QImageReader reader(cacheRoot() + QLatin1Char('/') + size + QLatin1Char('/') + name, "png");
        // The whole image is read before its text is trusted: the stamp may
        // follow the pixel data.
        QImage image = reader.read();
        if (!image.isNull() && image.text(QStringLiteral("Thumb::MTime")) == mtime) {
            return image;
        }
    }
    return {};
}

} // namespace SystemThumbnails
