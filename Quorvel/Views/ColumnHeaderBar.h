#pragma once

#include "App/ConversionViewModel.h"
#include "Views/Models/SortLabelState.h"

#include <QAbstractButton>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QVText;

// One sortable column title: a click sorts the list by its column (again
// flips the direction); it lights up while hovered and carries a chevron for
// the direction while its column is the sort.
class SortLabel : public QAbstractButton {
    Q_OBJECT
public:
    using SortKey = ConversionViewModel::SortKey;
    static constexpr double chevronSide = 8;
    static constexpr double chevronGap = 3;

    // Without a width the label takes its natural width and starts at its
    // leading edge; with one, its content stands at the trailing edge.
    SortLabel(ConversionViewModel& viewModel, SortKey key, const QString& title,
              std::optional<int> width, QWidget* parent = nullptr);

    SortKey key() const { return m_key; }
    bool isHovered() const { return m_hovered; }
    // What the label paints now.
    SortLabelState state() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    ConversionViewModel& m_viewModel;
    SortKey m_key;
    QString m_title;
    std::optional<int> m_width;
    bool m_hovered = false;
};

// The recordings list's column titles, over its rows and lined up with the
// rows' columns: NAME and DATE from where a row's name starts, then FILES,
// DURATION and SIZE over the right-hand columns.
class ColumnHeaderBar : public QWidget {
    Q_OBJECT
public:
    using SortKey = ConversionViewModel::SortKey;

    explicit ColumnHeaderBar(ConversionViewModel& viewModel, QWidget* parent = nullptr);

    SortLabel* label(SortKey key) const;
    QVText* filesTitle() const { return m_files; }
    // The room a scroll bar takes at the trailing edge of the rows below, so
    // that the titles stay over their columns.
    void setTrailingGutter(int pixels);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QHBoxLayout* m_row;
    QList<SortLabel*> m_labels;
    QVText* m_files;
};
