/*
 * Draws a watched folder's status as a capsule and provides a small review button. The pill widget
 * keeps only the status and the enabled flag, and setState ignores a pair that has not changed.
 * Both sizeHint and paintEvent take the label and tint from WatchStatusPill, so the capsule is
 * sized and painted from the same text. The button's click runs whichever action was stored last,
 * and an empty action does nothing.
 */
#include "Views/WatchFolderWidgets.h"

#include "Views/Models/Palette.h"
#include "Views/Models/WatchStatusPill.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace {

// Capsule geometry in pixels: the dot's diameter, the gap between dot and label, and the
// horizontal and vertical padding. Both sizeHint and paintEvent use these, so size and drawing
// stay in step.
constexpr double dotSize = 6;
constexpr double spacing = 5;
constexpr double paddingH = 8;
constexpr double paddingV = 3;

} // namespace

WatchStatusPillWidget::WatchStatusPillWidget(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void WatchStatusPillWidget::setState(const WatchFolderCoordinator::Status& status, bool enabled) {
    // Equal state is skipped to avoid a needless relayout; otherwise updateGeometry is needed
    // because either value can change the label, and so the width.
    if (status == m_status && enabled == m_enabled) {
        return;
    }
    m_status = status;
    m_enabled = enabled;
    updateGeometry();
    update();
}

QString WatchStatusPillWidget::label() const {
    return WatchStatusPill::label(m_status, m_enabled);
}

QFont WatchStatusPillWidget::labelFont() const {
    QFont font = this->font();
    font.setPointSizeF(10);
    font.setWeight(QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
    return font;
}

QSize WatchStatusPillWidget::sizeHint() const {
    // Width is padding, dot, gap, label advance and padding; a 50-pixel label gives 8+6+5+50+8 =
    // 77. Height is the taller of dot and text line plus 3 above and below, and both are rounded
    // up so the text is not clipped.
    const QFontMetricsF metrics(labelFont());
    const double width =
        paddingH + dotSize + spacing + metrics.horizontalAdvance(label()) + paddingH;
    const double height = std::max(dotSize, metrics.height()) + 2 * paddingV;
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

void WatchStatusPillWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tint = Palette::color(WatchStatusPill::tint(m_status, m_enabled), palette());
    const QSize size = sizeHint();
    // The capsule takes its size from sizeHint rather than from the widget's rect and is centred
    // vertically, so a taller layout slot does not stretch it.
    const QRectF pill(0, (height() - size.height()) / 2.0, size.width(), size.height());
    const double radius = pill.height() / 2;

    QColor fill = tint;
    // The fill scales the tint's own alpha, so a tint that is already translucent stays
    // proportionally fainter.
    fill.setAlphaF(tint.alphaF() * WatchStatusPill::fillOpacity);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(pill, radius, radius);

    // An inner stroke: the outline stays inside the capsule's edge.
    QColor border = tint;
    border.setAlphaF(tint.alphaF() * WatchStatusPill::borderOpacity);
    const QRectF inner = pill.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(border, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(inner, inner.height() / 2, inner.height() / 2);

    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawEllipse(
        QRectF(pill.left() + paddingH, pill.center().y() - dotSize / 2, dotSize, dotSize));

    painter.setFont(labelFont());
    painter.setPen(tint);
    // The label box starts after the dot and gap and stops before the right padding, matching the
    // width sizeHint reserved for it.
    const QRectF text(pill.left() + paddingH + dotSize + spacing, pill.top(),
                      pill.width() - 2 * paddingH - dotSize - spacing, pill.height());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, label());
}

WatchReviewButton::WatchReviewButton(const QString& title, std::function<void()> action,
                                     QWidget* parent)
    : QPushButton(title, parent), m_action(std::move(action)) {
    // The attribute only affects macOS styles, while the one-point smaller font applies on every
    // platform.
    setAttribute(Qt::WA_MacSmallSize);
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() - 1);
    setFont(small);
    connect(this, &QPushButton::clicked, this, [this] {
        if (m_action) {
            m_action();
        }
    });
}

// The click lambda reads m_action when it runs, so replacing it here redirects the next click
// without reconnecting.
void WatchReviewButton::setTitleAndAction(const QString& title, std::function<void()> action) {
    setText(title);
    m_action = std::move(action);
}
