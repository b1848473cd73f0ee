/*
 * Builds the recordings list's header row: five column titles, four of them `SortLabel` buttons
 * and FILES plain text, laid out to match the row columns below. Each `SortLabel` reads the sort
 * key and direction from the view model through `state()`, sets the sort on click, and repaints
 * when the model reports `listQueryChanged`. The bar itself only places the titles, adjusts its
 * right margin for a scroll bar through `setTrailingGutter`, and paints a dark band with a bottom
 * hairline.
 */
#include "Views/ColumnHeaderBar.h"

#include "Views/ControlDrawing.h"
#include "Views/DesignControls.h"
#include "Views/Models/RecordingsColumns.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

using ControlDrawing::systemFont;

namespace {

QFont titleFont() {
    return systemFont(11, QFont::Bold, 0.5);
}

// Top and bottom margin of the title row, in pixels.
constexpr int verticalInset = 5;

} // namespace

// --- one title ---------------------------------------------------------------------------

SortLabel::SortLabel(ConversionViewModel& viewModel, SortKey key, const QString& title,
                     std::optional<int> width, QWidget* parent)
    : QAbstractButton(parent), m_viewModel(viewModel), m_key(key), m_title(title), m_width(width) {
    setFont(titleFont());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The tooltip is taken once here, from the state at construction.
    setToolTip(state().toolTip);
    connect(this, &QAbstractButton::clicked, this, [this] { m_viewModel.setSort(m_key); });
    // Every label repaints on any query change, so the old sort column drops its chevron and the
    // new one gains it.
    connect(&m_viewModel, &ConversionViewModel::listQueryChanged, this,
            qOverload<>(&QWidget::update));
}

SortLabelState SortLabel::state() const {
    return SortLabelState::of(m_title, m_viewModel.sortKey() == m_key, m_viewModel.sortAscending(),
                              m_hovered, appearanceOf(this));
}

QSize SortLabel::sizeHint() const {
    const QFontMetricsF metrics(font());
    // Measures the upper-cased title plus room for the chevron, whether or not it is shown.
    const double natural = metrics.horizontalAdvance(m_title.toUpper()) + chevronGap + chevronSide;
    // A fixed width overrides the measured one; the height is the font's line height rounded up.
    return {m_width ? *m_width : int(std::ceil(natural)), int(std::ceil(metrics.height()))};
}

void SortLabel::paintEvent(QPaintEvent*) {
    const SortLabelState now = state();
    QPainter painter(this);
    painter.setFont(font());
    const QFontMetricsF metrics(font());
    const double textWidth = metrics.horizontalAdvance(now.text);
    // A hidden chevron keeps its room, so a title never moves when it lights.
    const double contentWidth = textWidth + chevronGap + chevronSide;
    // With a fixed width the content is pushed to the trailing edge; e.g. width 70 and a 50 px
    // title give content 61 and left 9.
    const double left = m_width ? width() - contentWidth : 0.0;
    painter.setPen(now.textColour);
    // The one extra pixel gives the fractional text width some slack so the last glyph is not cut.
    painter.drawText(QRectF(left, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     now.text);
    if (!now.chevronVisible) {
        return;
    }
    // The chevron box sits after the gap and is centred vertically.
    const QRectF box(left + textWidth + chevronGap, (height() - chevronSide) / 2, chevronSide,
                     chevronSide);
    painter.save();
    if (now.chevron == SortLabelState::Chevron::up) {
        // The down chevron turned over about its box's middle.
        painter.translate(0, box.center().y() * 2);
        painter.scale(1, -1);
    }
    Symbols::draw(painter, Symbols::Symbol::chevronDown, box, Palette::accent(), 1.4);
    painter.restore();
}

void SortLabel::enterEvent(QEnterEvent*) {
    // Hover is read by `state()`, so the repaint changes the title's colour.
    m_hovered = true;
    update();
}

void SortLabel::leaveEvent(QEvent*) {
    m_hovered = false;
    update();
}

// --- the bar -----------------------------------------------------------------------------

ColumnHeaderBar::ColumnHeaderBar(ConversionViewModel& viewModel, QWidget* parent)
    : QWidget(parent) {
    using namespace RecordingsColumns;
    // The bar's font matches the labels' so the FILES text and the sort titles share one look.
    setFont(titleFont());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_row = new QHBoxLayout(this);
    m_row->setSpacing(0);
    // Sets the initial margins; it needs `m_row`, so it must follow the layout's creation.
    setTrailingGutter(0);

    auto* leading = new QHBoxLayout;
    leading->setSpacing(14);
    auto* trailing = new QHBoxLayout;
    trailing->setSpacing(spacing);
    auto add = [&](QHBoxLayout* into, SortKey key, const QString& title, std::optional<int> width) {
        auto* label = new SortLabel(viewModel, key, title, width, this);
        m_labels.append(label);
        into->addWidget(label);
    };
    add(leading, SortKey::name, QStringLiteral("Name"), std::nullopt);
    add(leading, SortKey::date, QStringLiteral("Date"), std::nullopt);
    // FILES is not a sort key, so it is plain text and `label()` never returns it.
    m_files = new QVText(QStringLiteral("FILES"), Palette::Role::textTertiary, titleFont(), this);
    m_files->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_files->setFixedWidth(filesWidth);
    trailing->addWidget(m_files);
    add(trailing, SortKey::duration, QStringLiteral("Duration"), durationWidth);
    add(trailing, SortKey::size, QStringLiteral("Size"), sizeWidth);

    // Leading titles, an 8 px minimum gap, then a stretch that pushes the trailing titles against
    // the right margin.
    m_row->addLayout(leading);
    m_row->addSpacing(8);
    m_row->addStretch(1);
    m_row->addLayout(trailing);
}

SortLabel* ColumnHeaderBar::label(SortKey key) const {
    // Linear search over the four sort labels; nullptr when no label has the key.
    for (SortLabel* label : m_labels) {
        if (label->key() == key) {
            return label;
        }
    }
    return nullptr;
}

void ColumnHeaderBar::setTrailingGutter(int pixels) {
    // The left margin starts the titles where a row's name starts; the right one adds the scroll
    // bar's room to the fixed inset.
    m_row->setContentsMargins(int(std::lround(RecordingsColumns::nameStart)), verticalInset,
                              RecordingsColumns::trailingInset + pixels, verticalInset);
}

void ColumnHeaderBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Palette::shadow(0.12, palette()));
    painter.fillRect(QRectF(0, height() - 1, width(), 1), Palette::overlaySubtle(palette()));
}
