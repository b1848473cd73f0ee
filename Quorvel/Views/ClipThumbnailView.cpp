/*
 * Draws and loads a clip's small preview: `ClipThumbnail::paint` crops the image to fill a rounded
 * 16:9 frame, and the view asks the thumbnail manager for an image while shown. Loading is started
 * by `showEvent` or a clip change while visible, and stopped by `abandon` on hide, clip change or
 * destruction. A stop source is shared with the manager's request, and `m_watcher` marks the one
 * request whose answer is still wanted, so a late answer from an abandoned request is dropped. A
 * loaded image is kept until the clip's id changes.
 */
#include "Views/ClipThumbnailView.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace ClipThumbnail {

void paint(QPainter& painter, const QRectF& frame, const QImage& image,
           Palette::Appearance appearance) {
    constexpr qreal radius = 4;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    shape.addRoundedRect(frame, radius, radius);
    // Intersecting keeps any clip the caller already set while rounding the corners.
    painter.setClipPath(shape, Qt::IntersectClip);
    if (image.isNull()) {
        painter.fillRect(frame, Palette::thumbnailPlaceholder(appearance));
    } else {
        // Scale to fill: the image's middle part with the frame's aspect ratio.
        const qreal scale =
            std::max(frame.width() / image.width(), frame.height() / image.height());
        const QSizeF shown(frame.width() / scale, frame.height() / scale);
        const QRectF source(
            QPointF((image.width() - shown.width()) / 2, (image.height() - shown.height()) / 2),
            shown);
        painter.drawImage(frame, image, source);
    }
    // The border is drawn outside the rounded clip so its whole width shows.
    painter.setClipping(false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Palette::overlaySubtle(appearance), 1));
    // Insetting by half a pixel puts the 1 px pen inside the frame, and the smaller radius keeps
    // the line concentric with the fill.
    painter.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    painter.restore();
}

} // namespace ClipThumbnail

ClipThumbnailView::ClipThumbnailView(ThumbnailManager* manager, QWidget* parent)
    : QWidget(parent), m_manager(manager) {
    // frameWidth is about 67.56, so the widget is fixed at 68×38.
    setFixedSize(sizeHint());
}

ClipThumbnailView::~ClipThumbnailView() {
    abandon();
}

void ClipThumbnailView::setClip(const std::optional<DJIClip>& clip) {
    // An absent clip maps to a null id, so two absent clips count as the same.
    const auto idOf = [](const std::optional<DJIClip>& c) {
        return c ? c->id : QUuid();
    };
    if (idOf(clip) == idOf(m_clip)) {
        // Same clip id: the newer clip data is kept, but the loaded image and any request in
        // flight stay.
        m_clip = clip;
        return;
    }
    abandon();
    m_clip = clip;
    m_image = QImage();
    update();
    if (isVisible()) {
        load();
    }
}

QSize ClipThumbnailView::sizeHint() const {
    return QSize(int(std::ceil(ClipThumbnail::frameWidth)), int(ClipThumbnail::frameHeight));
}

void ClipThumbnailView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF frame(0, 0, ClipThumbnail::frameWidth, ClipThumbnail::frameHeight);
    ClipThumbnail::paint(painter, frame, m_image, Palette::appearanceOf(palette()));
}

void ClipThumbnailView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    load();
}

void ClipThumbnailView::hideEvent(QHideEvent* event) {
    abandon();
    QWidget::hideEvent(event);
}

void ClipThumbnailView::load() {
    // Nothing to do when an image is already held, there is no clip, the manager is gone (QPointer
    // turns null when it is deleted) or a request is already running.
    if (!m_image.isNull() || !m_clip || !m_manager || m_watcher) {
        return;
    }
    // A fresh stop source for each request, since one stopped by `abandon` stays stopped.
    m_stop = std::stop_source();
    m_watcher = new QFutureWatcher<ThumbnailManager::ClipThumbnails>(this);
    auto* watcher = m_watcher;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        // Deleted on every path, including abandoned watchers, which no longer have a pointer held
        // anywhere.
        watcher->deleteLater();
        if (watcher != m_watcher) {
            return; // abandoned: its answer is not for us
        }
        m_watcher = nullptr;
        const QImage image = watcher->result().image();
        // A null answer leaves the placeholder, and a later show tries again since `m_image` is
        // still null.
        if (!image.isNull()) {
            m_image = image;
            update();
        }
    });
    watcher->setFuture(m_manager->thumbnails(*m_clip, m_stop.get_token()));
}

void ClipThumbnailView::abandon() {
    if (!m_watcher) {
        return;
    }
    // Asks the manager's work to stop, and clearing `m_watcher` makes the finished handler ignore
    // whatever answer still arrives.
    m_stop.request_stop();
    m_watcher = nullptr;
}
