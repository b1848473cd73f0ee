/*
 * Shows the queue's console as a collapsible panel: a clickable header with a line count, Copy All
 * and Clear, over a 130 px area holding either a list of lines or an idle placeholder.
 * `ConsoleModel` supplies the lines from the queue and a colour role per line, which the delegate
 * applies. Model signals and `setOpen` both go through `refreshHeader`, which sets which chevron,
 * buttons, list and placeholder are visible from the open flag and the row count. Clicks on the
 * header and the copy key in the list reach the panel through its event filter; Copy All reads the
 * queue directly, while a selection copy reads the model rows.
 */
#include "Views/ConsoleSection.h"

#include "Queue/QueueManager.h"
#include "Views/ControlDrawing.h"
#include "Views/DesignControls.h"
#include "Views/Models/ConsoleModel.h"
#include "Views/QueueFooter.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

using ControlDrawing::systemFont;

namespace {

// Draws each line in its own colour; the selection keeps the style's look.
class ConsoleLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The tint role holds a `Palette::Role` as an int; it replaces only the Text colour, so
    // selected rows still take the style's highlight colours.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const auto role = Palette::Role(index.data(ConsoleModel::TintRole).toInt());
        option->palette.setColor(QPalette::Text, Palette::color(role, option->palette));
    }
};

QFont consoleFont() {
    QFont font = systemFont(11);
    // The style hint lets font matching pick a fixed-pitch font when no family called "monospace"
    // exists.
    font.setFamily(QStringLiteral("monospace"));
    font.setStyleHint(QFont::Monospace);
    return font;
}

} // namespace

ConsoleSection::ConsoleSection(QueueManager& queue, QWidget* parent)
    : QWidget(parent), m_queue(queue), m_model(new ConsoleModel(queue, this)) {
    auto* stack = new QVBoxLayout(this);
    // The 1 px top margin leaves the hairline painted by `paintEvent` uncovered.
    stack->setContentsMargins(0, 1, 0, 0);
    stack->setSpacing(0);

    m_header = new QWidget(this);
    m_header->setCursor(Qt::PointingHandCursor);
    // Header clicks are caught in `eventFilter`, since the header is a plain widget with no click
    // signal.
    m_header->installEventFilter(this);
    auto* head = new QHBoxLayout(m_header);
    head->setContentsMargins(16, 5, 16, 5);
    head->setSpacing(8);
    // Both chevrons sit in the row and `refreshHeader` shows exactly one of them.
    m_chevronOpen =
        new QVSymbolView(Symbols::Symbol::chevronDown, Palette::Role::textTertiary, 9, m_header);
    m_chevronClosed =
        new QVSymbolView(Symbols::Symbol::chevronRight, Palette::Role::textTertiary, 9, m_header);
    head->addWidget(m_chevronOpen);
    head->addWidget(m_chevronClosed);
    head->addWidget(new QVText(QStringLiteral("Console"), Palette::Role::textTertiary,
                               systemFont(11, QFont::DemiBold), m_header));
    m_count = new QVText(QString(), Palette::Role::textTertiary, systemFont(11), m_header);
    head->addWidget(m_count);
    head->addStretch(1);
    m_copyAll = new QVButton(QStringLiteral("Copy All"), QVButton::Kind::ghost, false, m_header);
    m_clear = new QVButton(QStringLiteral("Clear"), QVButton::Kind::ghost, false, m_header);
    head->addWidget(m_copyAll);
    head->addWidget(m_clear);
    stack->addWidget(m_header);
    connect(m_copyAll, &QAbstractButton::clicked, this, &ConsoleSection::copyAll);
    connect(m_clear, &QAbstractButton::clicked, this, &ConsoleSection::clear);

    m_area = new QWidget(this);
    // A fixed height, so opening the console grows the panel by the same amount every time.
    m_area->setFixedHeight(130);
    auto* area = new QVBoxLayout(m_area);
    area->setContentsMargins(16, 4, 4, 10);
    m_list = new QListView(m_area);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new ConsoleLineDelegate(m_list));
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    // Extended selection allows shift and control ranges for `copySelection`.
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // An always-present scroll bar keeps the line width the same whether or not the lines
    // overflow.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setFont(consoleFont());
    m_list->setAutoFillBackground(false);
    // With no fill of their own, the list and its viewport show the well colour painted by this
    // widget.
    m_list->viewport()->setAutoFillBackground(false);
    m_list->installEventFilter(this);
    m_idle = new QLabel(QStringLiteral("\u2014 idle \u2014"), m_area);
    m_idle->setFont(consoleFont());
    m_idle->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    area->addWidget(m_list);
    area->addWidget(m_idle);
    stack->addWidget(m_area);

    // New lines update the count and, only while open, follow the newest line; while closed the
    // scroll waits for `setOpen`.
    connect(m_model, &ConsoleModel::linesChanged, this, [this] {
        refreshHeader();
        if (m_open) {
            scrollToBottom();
        }
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, &ConsoleSection::refreshHeader);
    // Runs last because `refreshHeader` touches every child built above; it hides the area and
    // applies the closed header.
    setOpen(false);
}

void ConsoleSection::setOpen(bool open) {
    m_open = open;
    m_area->setVisible(open);
    refreshHeader();
    // Lines that arrived while closed were not scrolled to, so opening jumps to the bottom.
    if (open) {
        scrollToBottom();
    }
}

void ConsoleSection::refreshHeader() {
    const int count = m_model->rowCount();
    m_chevronOpen->setVisible(m_open);
    m_chevronClosed->setVisible(!m_open);
    m_count->setText(QStringLiteral("%1 lines").arg(count));
    // Zero lines hide the count, and the list gives way to the idle placeholder.
    m_count->setVisible(count >= 1);
    // Copy All and Clear appear only when the console is open and has something to act on.
    m_copyAll->setVisible(m_open && count >= 1);
    m_clear->setVisible(m_open && count >= 1);
    m_list->setVisible(count >= 1);
    m_idle->setVisible(count == 0);
    QPalette colours = m_idle->palette();
    // The placeholder is recoloured on each refresh from the section's own palette.
    colours.setColor(QPalette::WindowText, Palette::textTertiary(palette()));
    m_idle->setPalette(colours);
}

void ConsoleSection::scrollToBottom() {
    m_list->scrollToBottom();
}

void ConsoleSection::copyAll() {
    // Reads the queue rather than the model, so every entry is copied whether or not it is shown.
    QApplication::clipboard()->setText(m_queue.consoleLines().join(QLatin1Char('\n')));
}

void ConsoleSection::clear() {
    m_queue.clearConsole();
    // Shown at once, not at the next turn of the event loop.
    m_model->sync();
}

void ConsoleSection::copySelection() {
    // `selectedRows` follows selection order, so the rows are sorted first; picking row 5 and then
    // row 2 still copies 2 before 5.
    QModelIndexList rows = m_list->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        return;
    }
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList lines;
    for (const QModelIndex& row : rows) {
        // Copies each row's display text.
        lines.append(row.data().toString());
    }
    QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
}

bool ConsoleSection::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_header && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        toggleOpen();
        // Returning true consumes the release so the header does nothing else with it.
        return true;
    }
    if (watched == m_list && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        copySelection();
        // The copy key is consumed here, and the list's own copy handling never sees it.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ConsoleSection::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The well colour fills the whole section, and a 1 px hairline marks its top edge.
    painter.fillRect(rect(), Palette::well(palette()));
    painter.fillRect(QRect(0, 0, width(), 1), Palette::overlaySubtle(palette()));
}
