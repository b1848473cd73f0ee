/*
 * Shows a frameless popup window hanging from an anchor widget, with an arrow pointing at it.
 * popUp records the asked edge and calls place. place sizes the window around its content,
 * reserves arrowHeight of margin on the arrow's side and tries the asked edge. It falls back to
 * the other edge when the screen has no room for the first. It then centres the popup on the
 * anchor, keeps it on screen and stores where the arrow tip goes. paintEvent draws the rounded
 * body and the arrow from the edge and tip position that place chose. refit places it again from
 * the asked edge, so a popover that flipped can return to that side once there is room.
 */
#include "Views/PopoverFrame.h"

#include "Views/Models/Palette.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The arrow takes 8 pixels of height and is 18 wide at its base; radius is the body's corner
// rounding.
constexpr int arrowHeight = 8;
constexpr double arrowHalfWidth = 9;
constexpr double radius = 10;
constexpr int gap = 2; // between the anchor and the arrow's tip

} // namespace

// Qt::Popup gives the window its close-on-outside-click behaviour. With the anchor as parent, the
// popup is deleted along with the anchor.
PopoverFrame::PopoverFrame(QWidget* anchor)
    : QWidget(anchor, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint),
      m_anchor(anchor) {
    // Closing deletes the popover, so holders must keep it in a guarded pointer, as the output bar
    // does with QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    // The window is transparent wherever the rounded body and the arrow are not painted.
    setAttribute(Qt::WA_TranslucentBackground);
    // Lets the window take its font and palette from the anchor, though it is a separate top-level
    // window.
    setAttribute(Qt::WA_WindowPropagation);
    m_content = new QWidget(this);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(0);
    column->addWidget(m_content);
    // SetFixedSize makes the window follow the layout's size hint, so adjustSize in place tracks
    // the content.
    column->setSizeConstraint(QLayout::SetFixedSize);
}

void PopoverFrame::popUp(Edge edge) {
    // Stored so that refit tries the caller's edge again, not whichever edge the last placement
    // fell back to.
    m_asked = edge;
    place(edge);
    show();
    raise();
    activateWindow();
}

void PopoverFrame::refit() {
    if (isVisible()) {
        place(m_asked);
    }
}

void PopoverFrame::place(Edge edge) {
    // For bottom the popover sits below the anchor, so the arrow and its margin are at the
    // popover's top; for top they are at its bottom.
    layout()->setContentsMargins(0, edge == Edge::bottom ? arrowHeight : 0, 0,
                                 edge == Edge::top ? arrowHeight : 0);
    layout()->activate();
    adjustSize();
    // With the anchor gone, the popover is still sized but is no longer moved.
    if (!m_anchor) {
        m_edge = edge;
        return;
    }
    const QRect target(m_anchor->mapToGlobal(QPoint(0, 0)), m_anchor->size());
    const QScreen* screen = m_anchor->screen();
    // Without a screen, room is null; the asked edge is then taken as fitting, and x is not
    // clamped.
    const QRect room = screen ? screen->availableGeometry() : QRect();
    const QSize size = this->size();
    auto yFor = [&](Edge e) {
        // Example: an anchor whose top is 100 and height 20 has target.bottom() 119, so below it y
        // is 119 + 1 + 2 = 122; above it y is 100 − 2 − height.
        return e == Edge::bottom ? target.bottom() + 1 + gap : target.top() - gap - size.height();
    };
    int y = yFor(edge);
    // QRect's bottom is inclusive, hence the + 1 when checking that the popover's last row stays
    // on screen.
    const bool fits = room.isNull() || (y >= room.top() && y + size.height() <= room.bottom() + 1);
    const Edge other = edge == Edge::bottom ? Edge::top : Edge::bottom;
    // If neither edge fits, the asked edge is kept. The recursive call ends at once, because the
    // total height is the same on both edges and the other edge has just been checked to fit.
    if (!fits) {
        const int otherY = yFor(other);
        if (otherY >= room.top() && otherY + size.height() <= room.bottom() + 1) {
            place(other);
            return;
        }
    }
    m_edge = edge;
    // Example: with a 300-wide popover on a screen running from x 0 to 1919, x is kept between 0
    // and 1620. The max keeps the clamp range valid when the popover is wider than the screen.
    int x = target.center().x() - size.width() / 2;
    if (!room.isNull()) {
        x = std::clamp(x, room.left(), std::max(room.left(), room.right() + 1 - size.width()));
    }
    // Keeps the arrow clear of the rounded corners: for a 300-wide popover its tip lies between 19
    // and 281, even when the popover was pushed sideways off the anchor's centre.
    m_arrowX = std::clamp(double(target.center().x() - x), radius + arrowHalfWidth,
                          size.width() - radius - arrowHalfWidth);
    move(x, y);
    update();
}

void PopoverFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel insets keep the 1-pixel outline crisp; the arrow's side gives up arrowHeight
    // for the arrow.
    const QRectF body = QRectF(rect()).adjusted(0.5, m_edge == Edge::bottom ? arrowHeight : 0.5,
                                                -0.5, m_edge == Edge::top ? -arrowHeight : -0.5);
    QPainterPath shape;
    shape.addRoundedRect(body, radius, radius);
    QPainterPath arrow;
    // The arrow's base starts 1 pixel inside the body, so the union overlaps and leaves no seam in
    // the outline.
    const double base = m_edge == Edge::bottom ? body.top() + 1 : body.bottom() - 1;
    const double tip = m_edge == Edge::bottom ? 0.5 : height() - 0.5;
    arrow.moveTo(m_arrowX - arrowHalfWidth, base);
    arrow.lineTo(m_arrowX, tip);
    arrow.lineTo(m_arrowX + arrowHalfWidth, base);
    arrow.closeSubpath();
    // A single path is stroked, so the outline runs around the body and the arrow as one shape.
    shape = shape.united(arrow);
    painter.setPen(QPen(Palette::overlay(0.16, palette()), 1));
    painter.setBrush(Palette::surfaceRaised(palette()));
    painter.drawPath(shape);
}

void PopoverFrame::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Only the first hide emits closed, however many times the popover is hidden.
    if (!m_closedSignalled) {
        m_closedSignalled = true;
        emit closed();
    }
}

void PopoverFrame::keyPressEvent(QKeyEvent* event) {
    // Escape closes the popover, and WA_DeleteOnClose then deletes it.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PopoverFrame::mousePressEvent(QMouseEvent* event) {
    // A click on the control that opened it only closes it, so that the
    // control works as a toggle instead of opening it again at once.
    if (!rect().contains(event->position().toPoint()) && m_anchor &&
        QRect(m_anchor->mapToGlobal(QPoint(0, 0)), m_anchor->size())
            .contains(event->globalPosition().toPoint())) {
        // Qt replays the press that closes a popup to the widget under the cursor; this attribute
        // stops that replay, so the anchor does not see the click.
        setAttribute(Qt::WA_NoMouseReplay);
    }
    QWidget::mousePressEvent(event);
}
