#pragma once

#include <QLayout>
#include <QList>

#include <optional>

// Lays chips out in rows, left to right, top-aligned, starting a new row when
// the next chip does not fit. Every chip keeps its ideal size (sizeHint): a
// chip wider than the row stands alone and reaches past the right edge.
class ChipFlowLayout : public QLayout {
public:
    ChipFlowLayout(int hSpacing, int vSpacing, QWidget* parent = nullptr);
    ~ChipFlowLayout() override;

    int hSpacing() const { return m_hSpacing; }
    int vSpacing() const { return m_vSpacing; }

    // The space the chips need in `width` (unbounded when absent): the right
    // edge of the widest row and the bottom of the last; (0, 0) without chips.
    static QSize sizeThatFits(const QList<QSize>& chips, std::optional<int> width, int hSpacing,
                              int vSpacing);
    // The top-left corner of each chip, placed in `bounds`.
    static QList<QPoint> placements(const QList<QSize>& chips, const QRect& bounds, int hSpacing,
                                    int vSpacing);

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    QList<QSize> chipSizes() const;

    QList<QLayoutItem*> m_items;
    int m_hSpacing;
    int m_vSpacing;
};
