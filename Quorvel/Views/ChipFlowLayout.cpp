/*
 * Lays out chip widgets from left to right and wraps to a new row when the next chip would cross
 * the right edge. sizeThatFits and placements run the same wrap rule on plain sizes, one measuring
 * and one positioning. Both skip empty items through chipSizes. The layout owns its items and
 * deletes them when it is destroyed.
 */
#include "Views/ChipFlowLayout.h"

#include <QWidget>

#include <algorithm>

ChipFlowLayout::ChipFlowLayout(int hSpacing, int vSpacing, QWidget* parent)
    : QLayout(parent), m_hSpacing(hSpacing), m_vSpacing(vSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

ChipFlowLayout::~ChipFlowLayout() {
    qDeleteAll(m_items);
}

// Width 100, three 40×20 chips, spacing 8 and 6: x goes 0, 48, then 96 + 40 > 100 wraps, giving a
// size of 88×46. Without a width, the chips never wrap.
QSize ChipFlowLayout::sizeThatFits(const QList<QSize>& chips, std::optional<int> width,
                                   int hSpacing, int vSpacing) {
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    int usedWidth = 0;
    for (const QSize& chip : chips) {
        // The cursor already holds the gap after the previous chip; the
        // first chip of a row never wraps.
        if (x > 0 && width && x + chip.width() > *width) {
            y += rowHeight + vSpacing;
            x = 0;
            rowHeight = 0;
        }
        rowHeight = std::max(rowHeight, chip.height());
        usedWidth = std::max(usedWidth, x + chip.width());
        x += chip.width() + hSpacing;
    }
    return {usedWidth, y + rowHeight};
}

QList<QPoint> ChipFlowLayout::placements(const QList<QSize>& chips, const QRect& bounds,
                                         int hSpacing, int vSpacing) {
    QList<QPoint> out;
    out.reserve(chips.size());
    // Left plus width is one past the last pixel, so a chip may end exactly on the edge.
    const int right = bounds.left() + bounds.width();
    int x = bounds.left();
    int y = bounds.top();
    int rowHeight = 0;
    for (const QSize& chip : chips) {
        if (x > bounds.left() && x + chip.width() > right) {
            x = bounds.left();
            y += rowHeight + vSpacing;
            rowHeight = 0;
        }
        out.append(QPoint(x, y));
        x += chip.width() + hSpacing;
        rowHeight = std::max(rowHeight, chip.height());
    }
    return out;
}

void ChipFlowLayout::addItem(QLayoutItem* item) {
    m_items.append(item);
}

int ChipFlowLayout::count() const {
    return int(m_items.size());
}

QLayoutItem* ChipFlowLayout::itemAt(int index) const {
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* ChipFlowLayout::takeAt(int index) {
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

Qt::Orientations ChipFlowLayout::expandingDirections() const {
    return {};
}

bool ChipFlowLayout::hasHeightForWidth() const {
    return true;
}

QList<QSize> ChipFlowLayout::chipSizes() const {
    QList<QSize> sizes;
    for (QLayoutItem* item : m_items) {
        if (!item->isEmpty()) {
            sizes.append(item->sizeHint());
        }
    }
    return sizes;
}

// Margins are taken off before the chips are measured and added back to the height.
int ChipFlowLayout::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    const int inner = width - margins.left() - margins.right();
    return sizeThatFits(chipSizes(), inner, m_hSpacing, m_vSpacing).height() + margins.top() +
           margins.bottom();
}

QSize ChipFlowLayout::minimumSize() const {
    // Any width works: a chip too wide for it stands alone in its row.
    const QMargins margins = contentsMargins();
    return {margins.left() + margins.right(), margins.top() + margins.bottom()};
}

QSize ChipFlowLayout::sizeHint() const {
    const QMargins margins = contentsMargins();
    return sizeThatFits(chipSizes(), std::nullopt, m_hSpacing, m_vSpacing)
        .grownBy(QMargins(margins));
}

void ChipFlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect bounds = rect.marginsRemoved(contentsMargins());
    QList<QLayoutItem*> shown;
    for (QLayoutItem* item : m_items) {
        if (!item->isEmpty()) {
            shown.append(item);
        }
    }
    // chipSizes and shown both skip empty items in m_items order, so points[i] belongs to
    // shown[i].
    const QList<QPoint> points = placements(chipSizes(), bounds, m_hSpacing, m_vSpacing);
    for (qsizetype i = 0; i < shown.size(); ++i) {
        // Each chip gets its size hint and is never stretched to the row.
        shown[i]->setGeometry(QRect(points.at(i), shown[i]->sizeHint()));
    }
}
