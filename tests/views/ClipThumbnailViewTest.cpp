/*
 * Checks ClipThumbnailView, which shows an appearance-dependent placeholder until a thumbnail
 * manager delivers an image, and the ClipThumbnail painter that fills a 16:9 frame with the
 * image's middle. HeldGrab builds a manager whose grab coroutine awaits a QPromise the test
 * settles with answer, and whose lookup counts calls and returns a null image, so the test decides
 * when the image arrives.
 */
#include "Views/ClipThumbnailView.h"

#include <gtest/gtest.h>

#include <QMutex>
#include <QPainter>
#include <QPromise>
#include <QTest>

#include <qcoro/qcorofuture.h>

#include <atomic>
#include <memory>

namespace {

using Palette::Appearance;

QImage solid(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// One grab held open until the test answers it; lookups find nothing.
struct HeldGrab {
    // Captured by value as shared pointers, so the manager's lambdas keep the promise and counter
    // alive in whatever order they and HeldGrab are destroyed.
    std::shared_ptr<QPromise<QImage>> promise = std::make_shared<QPromise<QImage>>();
    std::shared_ptr<std::atomic<int>> asked = std::make_shared<std::atomic<int>>(0);

    std::unique_ptr<ThumbnailManager> manager() {
        promise->start();
        return std::make_unique<ThumbnailManager>(
            [promise = promise](QString, double, qint64) -> QCoro::Task<QImage> {
                QFuture<QImage> future = promise->future();
                const QImage image = co_await future;
                co_return image;
            },
            [asked = asked](const QString&) {
                ++*asked;
                return QImage();
            });
    }
    void answer(const QImage& image) {
        promise->addResult(image);
        promise->finish();
    }
};

DJIClip clip() {
    DJIClip clip;
    clip.id = QUuid::createUuid();
    clip.videoFilePath = QStringLiteral("/card/DJI_0001.MP4");
    return clip;
}

QColor centreOf(QWidget& widget) {
    const QImage shot = widget.grab().toImage();
    return shot.pixelColor(shot.width() / 2, shot.height() / 2);
}

QPalette darkPalette() {
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0x1D1D1D));
    return palette;
}

TEST(ClipThumbnailView, ShowsThePlaceholderUntilTheImageArrives) {
    HeldGrab grab;
    auto manager = grab.manager();
    ClipThumbnailView view(manager.get());
    view.setPalette(darkPalette());
    view.setClip(clip());
    EXPECT_EQ(view.size(), QSize(68, 38));
    view.show();
    // The count reaching 1 shows the view asked once it was shown; the grab is still pending, so
    // the centre is the dark placeholder 0x222222.
    ASSERT_TRUE(QTest::qWaitFor([&] { return *grab.asked == 1; }, 5000));
    EXPECT_EQ(centreOf(view), QColor(0x222222));

    grab.answer(solid(320, 180, Qt::green));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.image().isNull(); }, 5000));
    EXPECT_EQ(centreOf(view), QColor(Qt::green));

    // Shown again, it keeps its image and asks nothing more.
    view.hide();
    // Shown again, the count stays 1 and the green image is still painted.
    view.show();
    QTest::qWait(20);
    EXPECT_EQ(*grab.asked, 1);
    EXPECT_EQ(centreOf(view), QColor(Qt::green));
}

TEST(ClipThumbnailView, WithoutAClipItNeverAsksAndThePlaceholderFollowsTheAppearance) {
    HeldGrab grab;
    auto manager = grab.manager();
    ClipThumbnailView view(manager.get());
    QPalette light;
    light.setColor(QPalette::Window, QColor(0xF4F4F4));
    view.setPalette(light);
    view.setClip(std::nullopt);
    view.show();
    QTest::qWait(30);
    EXPECT_EQ(*grab.asked, 0);
    EXPECT_EQ(centreOf(view), QColor(0xDDDDDD));
    // A switch of appearance re-colours it at the next paint.
    view.setPalette(darkPalette());
    EXPECT_EQ(centreOf(view), QColor(0x222222));
    // Settles the started promise so nothing is left awaiting it when the test ends.
    grab.answer({});
}

TEST(ClipThumbnailView, AnImageFillsTheFrameCroppedToItsMiddle) {
    // Portrait: red bands above and below a green middle; wide: blue bands
    // left and right. Filling the 16:9 frame crops the bands away.
    QImage portrait = solid(90, 160, Qt::green);
    QImage wide = solid(400, 90, Qt::green);
    {
        QPainter p(&portrait);
        p.fillRect(0, 0, 90, 50, Qt::red);
        p.fillRect(0, 110, 90, 50, Qt::red);
        QPainter w(&wide);
        w.fillRect(0, 0, 40, 90, Qt::blue);
        w.fillRect(360, 0, 40, 90, Qt::blue);
    }
    // Filling 16:9 keeps only the middle: from the 90 by 160 portrait about 51 rows around row 80,
    // inside the green 50 to 110, and from the 400 by 90 image about 160 columns around 200,
    // inside the green 40 to 360.
    for (const QImage& source : {portrait, wide}) {
        QImage frame(80, 50, QImage::Format_RGB32);
        frame.fill(Qt::black);
        QPainter painter(&frame);
        const QRectF rect(4, 4, ClipThumbnail::frameWidth, ClipThumbnail::frameHeight);
        ClipThumbnail::paint(painter, rect, source, Appearance::light);
        painter.end();
        for (const QPoint point :
             {QPoint(8, 6), QPoint(36, 6), QPoint(36, 39), QPoint(68, 22), QPoint(6, 22)}) {
            const QColor pixel = frame.pixelColor(point);
            EXPECT_GT(pixel.green(), 200) << point.x() << "," << point.y();
            // Thresholds rather than exact equality accept any scaled pixel that is mostly green.
            EXPECT_LT(pixel.red() + pixel.blue(), 60) << point.x() << "," << point.y();
        }
    }
}

} // namespace
