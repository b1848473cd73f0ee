#pragma once

#include <QPointer>
#include <QWidget>

// A small window that hangs from a control with an arrow pointing at it. It
// closes on a click outside it or on Escape, and deletes itself once closed.
class PopoverFrame : public QWidget {
    Q_OBJECT

public:
    // The anchor's edge the arrow points at: below the anchor for bottom,
    // above it for top.
    enum class Edge { top, bottom };

    explicit PopoverFrame(QWidget* anchor);
    QWidget* anchor() const { return m_anchor; }
    // Lay the popover's contents out in this widget.
    QWidget* content() const { return m_content; }
    // Shows it at the anchor; the other edge is taken when the screen has no
    // room on the asked one.
    void popUp(Edge edge);
    Edge arrowEdge() const { return m_edge; }
    // Takes the size its contents now ask for, still hanging from the anchor.
    void refit();

signals:
    // Once, however it closed.
    void closed();

protected:
    void paintEvent(QPaintEvent*) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void place(Edge edge);

    QPointer<QWidget> m_anchor;
    QWidget* m_content;
    Edge m_asked = Edge::bottom;
    Edge m_edge = Edge::bottom;
    double m_arrowX = 0; // the arrow's tip, in the popover's own coordinates
    bool m_closedSignalled = false;
};
