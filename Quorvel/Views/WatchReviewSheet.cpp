/*
 * Draws the list of a folder's waiting recordings and turns clicks on each entry's two painted
 * buttons into decisions. The delegate lays every entry out from font heights alone, so sizeHint,
 * paint and hit-testing share buttonsTop and buttonRect and agree on where the buttons are.
 * editorEvent remembers the pressed button, paints it sunken, and emits decided with a row only
 * when the release lands on the same button. The sheet maps that row to a record through its
 * ReviewListModel and passes the record and decision to the resolve callback.
 */
#include "Views/WatchReviewSheet.h"

#include "Views/DesignControls.h"
#include "Views/Models/ReviewListModel.h"
#include "Views/WatchFolderWidgets.h"

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>

namespace {

using Decision = ProcessedGroupLedger::Resolution;

// Vertical gaps between the three text lines and before the buttons, the gap below the buttons
// before the next entry, and the horizontal gap between the two buttons.
constexpr int lineSpacing = 6;
constexpr int entrySpacing = 16;
constexpr int buttonSpacing = 8;

QFont headlineFont() {
    return ControlDrawing::systemFont(13, QFont::Bold);
}
QFont bodyFont() {
    return ControlDrawing::systemFont(13);
}
QFont captionFont() {
    return ControlDrawing::systemFont(10);
}
QFont buttonFont() {
    return ControlDrawing::systemFont(11);
}

int lineHeight(const QFont& font) {
    return QFontMetrics(font).height();
}

// Uses the style's own push-button size for the decision's title in the button font, raised to at
// least 22 pixels tall. The style comes from the widget when there is one, so measuring matches
// how paint draws the button.
QSize buttonSize(Decision decision, const QWidget* widget) {
    QStyleOptionButton option;
    option.text = ReviewRecordDelegate::buttonTitle(decision);
    option.fontMetrics = QFontMetrics(buttonFont());
    const QStyle* style = widget ? widget->style() : QApplication::style();
    const QSize text = option.fontMetrics.size(Qt::TextShowMnemonic, option.text);
    return style->sizeFromContents(QStyle::CT_PushButton, &option, text, widget)
        .expandedTo(QSize(0, 22));
}

// The y where the buttons start: the headline, body and caption line heights plus three 6-pixel
// gaps, below the entry's top. With line heights of 16, 16 and 13, for instance, this is top + 45
// + 18 = top + 63.
int buttonsTop(const QRect& entry) {
    return entry.top() + lineHeight(headlineFont()) + lineSpacing + lineHeight(bodyFont()) +
           lineSpacing + lineHeight(captionFont()) + lineSpacing;
}

} // namespace

ReviewRecordDelegate::ReviewRecordDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

// Any decision other than alreadyProcessed, admitted included, is titled "Process once".
QString ReviewRecordDelegate::buttonTitle(Decision decision) {
    return decision == Decision::alreadyProcessed ? QStringLiteral("Already processed")
                                                  : QStringLiteral("Process once");
}

QRect ReviewRecordDelegate::buttonRect(const QRect& entry, Decision decision,
                                       const QWidget* widget) {
    // Both buttons share one top edge; "Process once" starts after the measured width of "Already
    // processed" plus 8 pixels.
    const QSize first = buttonSize(Decision::alreadyProcessed, widget);
    const QPoint origin(entry.left(), buttonsTop(entry));
    if (decision == Decision::alreadyProcessed) {
        return QRect(origin, first);
    }
    return QRect(origin + QPoint(first.width() + buttonSpacing, 0),
                 buttonSize(Decision::processOnce, widget));
}

QSize ReviewRecordDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    const int buttons = buttonSize(Decision::alreadyProcessed, option.widget).height();
    // buttonsTop of an empty rectangle is just the offset from the entry's top, since QRect() has
    // top 0. With the example above and 22-pixel buttons, every entry is 63 + 22 + 16 = 101 pixels
    // tall.
    const int height = buttonsTop(QRect()) + buttons + entrySpacing;
    return {option.rect.width(), height};
}

void ReviewRecordDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    // Font and pen change for each line and each button, so the painter's state is restored before
    // the view paints further.
    painter->save();
    const QRect entry = option.rect;
    const QPalette& palette = option.palette;
    // Stems and reasons come from the card: drawn as text, never as markup.
    const auto line = [&](const QFont& font, Palette::Role role, int top, const QString& text) {
        painter->setFont(font);
        painter->setPen(Palette::color(role, palette));
        const QRect area(entry.left(), top, entry.width(), lineHeight(font));
        painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(font).elidedText(text, Qt::ElideRight, area.width()));
    };
    // Each line sits one line height plus the gap below the previous one, matching buttonsTop step
    // for step.
    int top = entry.top();
    line(headlineFont(), Palette::Role::textPrimary, top,
         index.data(ReviewListModel::TitleRole).toString());
    top += lineHeight(headlineFont()) + lineSpacing;
    line(bodyFont(), Palette::Role::textPrimary, top,
         index.data(ReviewListModel::SummaryRole).toString());
    top += lineHeight(bodyFont()) + lineSpacing;
    line(captionFont(), Palette::Role::textSecondary, top,
         index.data(ReviewListModel::ReasonRole).toString());

    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    // A button is drawn sunken only while the press recorded in editorEvent is for this same entry
    // and decision; otherwise it is drawn raised.
    for (const Decision decision : {Decision::alreadyProcessed, Decision::processOnce}) {
        QStyleOptionButton button;
        button.rect = buttonRect(entry, decision, option.widget);
        button.text = buttonTitle(decision);
        button.palette = palette;
        button.fontMetrics = QFontMetrics(buttonFont());
        button.state = QStyle::State_Enabled | QStyle::State_Raised;
        if (m_pressed && m_pressed->first == index && m_pressed->second == decision) {
            button.state = QStyle::State_Enabled | QStyle::State_Sunken;
        }
        painter->setFont(buttonFont());
        style->drawControl(QStyle::CE_PushButton, &button, painter, option.widget);
    }
    painter->restore();
}

std::optional<Decision> ReviewRecordDelegate::buttonAt(const QPoint& point, const QRect& entry,
                                                       const QWidget* widget) const {
    // Hit-tests against the same rectangles paint uses, so a point between or below the buttons
    // yields nothing.
    for (const Decision decision : {Decision::alreadyProcessed, Decision::processOnce}) {
        if (buttonRect(entry, decision, widget).contains(point)) {
            return decision;
        }
    }
    return std::nullopt;
}

bool ReviewRecordDelegate::editorEvent(QEvent* event, QAbstractItemModel*,
                                       const QStyleOptionViewItem& option,
                                       const QModelIndex& index) {
    // The whole view is updated, not just the entry, so the sunken state appears and clears.
    const auto repaint = [&option] {
        if (option.widget) {
            const_cast<QWidget*>(option.widget)->update();
        }
    };
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Only a left press on a button is consumed; anything else returns false, so the view
        // handles it as usual.
        if (mouse->button() != Qt::LeftButton) {
            return false;
        }
        const auto decision = buttonAt(mouse->position().toPoint(), option.rect, option.widget);
        if (!decision) {
            return false;
        }
        m_pressed = std::make_pair(QPersistentModelIndex(index), *decision);
        repaint();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The stored press is taken and cleared before any check, so no later release sees a stale
        // press.
        const auto pressed = std::exchange(m_pressed, std::nullopt);
        if (!pressed || mouse->button() != Qt::LeftButton) {
            return false;
        }
        repaint();
        const auto decision = buttonAt(mouse->position().toPoint(), option.rect, option.widget);
        // A decision is emitted only when the release is over the same decision's button. The row
        // sent is that of the entry receiving the release. Releasing anywhere else ends the press
        // without a decision but still consumes the event.
        if (decision && *decision == pressed->second) {
            emit decided(index.row(), *decision);
        }
        return true;
    }
    default:
        return false;
    }
}

WatchReviewSheet::WatchReviewSheet(WatchFolderManager& manager, const QUuid& entryID,
                                   Resolve resolve, QWidget* parent)
    : QDialog(parent), m_resolve(std::move(resolve)) {
    setWindowTitle(QStringLiteral("Review recording history"));
    // Window-modal, so it blocks only the window it is parented to. Its background is filled with
    // the palette's background role.
    setWindowModality(Qt::WindowModal);
    setFixedSize(490, 360);
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, Palette::color(Palette::Role::background, palette()));
    setPalette(background);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    auto* heading = new QVText(QStringLiteral("Review recording history"),
                               Palette::Role::textPrimary, headlineFont(), this);
    column->addWidget(heading);

    m_model = new ReviewListModel(manager, entryID, this);
    m_list = paintedListView(this);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Every entry has the same height: long lists lay out without asking each.
    m_list->setUniformItemSizes(true);
    auto* delegate = new ReviewRecordDelegate(m_list);
    m_list->setItemDelegate(delegate);
    m_list->setModel(m_model);
    column->addWidget(m_list, 1);

    m_cancel = new WatchReviewButton(
        QStringLiteral("Cancel"), [this] { reject(); }, this);
    column->addWidget(m_cancel, 0, Qt::AlignLeft);

    connect(delegate, &ReviewRecordDelegate::decided, this,
            [this](int row, ProcessedGroupLedger::Resolution decision) {
                // A row that no longer maps to a record, or a sheet built without a callback,
                // makes the click do nothing.
                if (const auto record = m_model->recordAt(row); record && m_resolve) {
                    m_resolve(*record, decision);
                }
            });
}
