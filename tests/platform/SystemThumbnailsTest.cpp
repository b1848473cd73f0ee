/*
 * Tests the lookup of thumbnails that the desktop cache already holds for a file. Entries are
 * planted as small solid-colour PNGs under a size folder of cacheRoot(), each tagged with a
 * Thumb::MTime text. The colour read back at pixel (0, 0) then tells which entry lookup chose and
 * whether that entry counted as current.
 */
#include "Platform/SystemThumbnails.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Plants a cache entry for `file` in the private cache home of the test process.
void plant(const QString& file, const QString& size, QColor colour, const QString& mtime) {
    // Size folders are named as in the cache layout ("normal", "large"). Planting the same size
    // again overwrites the earlier entry, since the entry's file name depends only on the file
    // path.
    const QString folder = SystemThumbnails::cacheRoot() + QLatin1Char('/') + size;
    ASSERT_TRUE(QDir().mkpath(folder));
    QImage image(64, 36, QImage::Format_RGB32);
    image.fill(colour);
    image.setText(QStringLiteral("Thumb::MTime"), mtime);
    ASSERT_TRUE(
        image.save(folder + QLatin1Char('/') + SystemThumbnails::thumbnailFileName(file), "PNG"));
}

QString mtimeOf(const QString& file) {
    // Gives the modification time in whole seconds since the epoch, the form an entry must carry
    // to be treated as current.
    return QString::number(QFileInfo(file).lastModified().toSecsSinceEpoch());
}

TEST(SystemThumbnails, NamesEntriesByTheHashOfTheEncodedFileUri) {
    // The path holds a space, so this fixed name pins down how the path is encoded before it is
    // hashed.
    EXPECT_EQ(SystemThumbnails::thumbnailFileName(QStringLiteral("/home/pilot/DCIM/DJI 0001.MP4")),
              QStringLiteral("0f281656722a7469ba79a189c11fb515.png"));
    EXPECT_TRUE(SystemThumbnails::cacheRoot().startsWith(qEnvironmentVariable("XDG_CACHE_HOME")));
}

TEST(SystemThumbnails, UsesAnEntryOnlyWhileItsModificationTimeMatches) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("DJI_0001.MP4"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("not really a video");
    out.close();

    EXPECT_TRUE(SystemThumbnails::lookup(file).isNull()) << "nothing planted yet";

    plant(file, QStringLiteral("normal"), Qt::blue, mtimeOf(file));
    EXPECT_EQ(SystemThumbnails::lookup(file).pixelColor(0, 0), QColor(Qt::blue));

    // The large entry wins while it is current; a stale one is passed over.
    plant(file, QStringLiteral("large"), Qt::red, mtimeOf(file));
    EXPECT_EQ(SystemThumbnails::lookup(file).pixelColor(0, 0), QColor(Qt::red));
    // Rewriting the large entry with a mismatched mtime makes it stale, so lookup falls back to
    // the blue normal entry.
    plant(file, QStringLiteral("large"), Qt::red, QStringLiteral("12345"));
    EXPECT_EQ(SystemThumbnails::lookup(file).pixelColor(0, 0), QColor(Qt::blue));

    // The file changed after the entries were made: both are stale.
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // Moving the file's modification time 90 seconds ahead leaves both planted mtimes behind.
    out.setFileTime(QDateTime::currentDateTime().addSecs(90), QFileDevice::FileModificationTime);
    out.close();
    EXPECT_TRUE(SystemThumbnails::lookup(file).isNull());

    // With the file gone, lookup finds nothing, although entries for its name still sit in the
    // cache.
    QFile::remove(file);
    EXPECT_TRUE(SystemThumbnails::lookup(file).isNull());
}

} // namespace
