#pragma once

#include "Core/DJIClip.h"
#include "Views/Models/Palette.h"
#include "Views/Models/ThumbnailManager.h"

#include <QFutureWatcher>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <stop_token>

class QPainter;

namespace ClipThumbnail {

// A 16:9 frame 38 high: the row's thumbnail slot.
constexpr qreal frameHeight = 38;
constexpr qreal frameWidth = 38.0 * 16.0 / 9.0;

// The image scaled to fill the frame, overflow cropped, in a rounded frame
// with a hairline border; the flat placeholder colour while `image` is null.
void paint(QPainter& painter, const QRectF& frame, const QImage& image,
           Palette::Appearance appearance);

} // namespace ClipThumbnail

// The small preview of a clip. It asks the thumbnail manager when it is
// shown, and stops asking when it is hidden before the answer came.
class ClipThumbnailView : public QWidget {
    Q_OBJECT
public:
    explicit ClipThumbnailView(ThumbnailManager* manager, QWidget* parent = nullptr);
    ~ClipThumbnailView() override;

    // A different clip forgets the image of the one before.
    void setClip(const std::optional<DJIClip>& clip);
    const QImage& image() const { return m_image; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void load();
    void abandon();

    QPointer<ThumbnailManager> m_manager;
    std::optional<DJIClip> m_clip;
    QImage m_image;
    QFutureWatcher<ThumbnailManager::ClipThumbnails>* m_watcher = nullptr;
    std::stop_source m_stop;
};
