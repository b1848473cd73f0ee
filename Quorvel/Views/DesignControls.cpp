/*
 * Wraps the ControlDrawing painters in Qt widgets and small composites. Each widget keeps only its
 * state, and its paintEvent hands that state, its rect() and the appearance read from its own
 * palette to the matching painter. Setters store the new value and call update(); they also call
 * updateGeometry() when the value feeds sizeHint(). The segmented group, path well, section head
 * and search field build child widgets in a QHBoxLayout and paint only their background
 * themselves. The search field also reacts to Escape and to a posted focus notification.
 */
#include "Views/DesignControls.h"

#include "Views/Notifications.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPainter>

using namespace ControlDrawing;

// --- QVButton ------------------------------------------------------------------

QVButton::QVButton(const QString& text, Kind kind, bool large, QWidget* parent)
    : QAbstractButton(parent), m_kind(kind), m_large(large) {
    // Tab can reach the button but a click does not focus it. The fixed size policy makes layouts
    // use sizeHint() exactly.
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// buttonSize takes the kind, so the hint can change and layouts must be told.
void QVButton::setKind(Kind kind) {
    m_kind = kind;
    updateGeometry();
    update();
}

// An icon takes room in buttonSize, so adding or removing one changes the hint as well.
void QVButton::setSymbol(std::optional<Symbols::Symbol> symbol) {
    m_symbol = symbol;
    updateGeometry();
    update();
}

// Repaint only: sizeHint() never reads m_scale, so the layout slot stays the same.
void QVButton::setDrawScale(double scale) {
    m_scale = scale;
    update();
}

QSize QVButton::sizeHint() const {
    // toSize() rounds each side to the nearest integer, so a width of 73.4 becomes 73.
    return buttonSize(text(), m_symbol, m_kind, m_large).toSize();
}

void QVButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // isDown() is true while the mouse is held over the button, which gives the pressed look.
    paintButton(painter, rect(), text(), m_symbol, m_kind, m_large, isEnabled(), isDown(),
                appearanceOf(this), m_scale);
}

// --- QVIconButton ----------------------------------------------------------------

QVIconButton::QVIconButton(Symbols::Symbol symbol, QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol) {
    // Matches the sizeHint() of 22 x 22, so layouts cannot stretch it.
    setFixedSize(22, 22);
    setCursor(Qt::PointingHandCursor);
}

void QVIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintIconButton(painter, rect(), m_symbol, m_hovered, isDown(), appearanceOf(this));
}

// Hover is tracked from enter and leave events and repainted at once, rather than read from the
// mouse position at paint time.
void QVIconButton::enterEvent(QEnterEvent*) {
    m_hovered = true;
    update();
}

void QVIconButton::leaveEvent(QEvent*) {
    m_hovered = false;
    update();
}

// --- QVSegGroup ------------------------------------------------------------------

namespace {

class SegButton : public QAbstractButton {
public:
    SegButton(const QString& label, QWidget* parent) : QAbstractButton(parent) {
        setText(label);
        setCursor(Qt::PointingHandCursor);
        // Width is the label's advance in the 12 px system font plus 20, rounded up. For example,
        // an advance of 41.3 gives 61.3 and so 62 x 20.
        const double width =
            QFontMetricsF(ControlDrawing::systemFont(12)).horizontalAdvance(label) + 20;
        setFixedSize(int(std::ceil(width)), 20);
    }
    // Only QVSegGroup::setActiveLabel writes this; the segment never changes it on click.
    bool active = false;
    bool hovered = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintSegment(painter, rect(), text(), active, hovered, appearanceOf(this));
    }
    void enterEvent(QEnterEvent*) override {
        hovered = true;
        update();
    }
    void leaveEvent(QEvent*) override {
        hovered = false;
        update();
    }
};

} // namespace

QVSegGroup::QVSegGroup(QList<Action> actions, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)) {
    // The 1 px margins and spacing leave the track painted by QVSegGroup::paintEvent showing
    // around and between the segments.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(1);
    for (const Action& action : m_actions) {
        auto* segment = new SegButton(action.label, this);
        // The lambda holds its own copy of the callback, and an empty std::function is skipped on
        // click.
        connect(segment, &QAbstractButton::clicked, this, [run = action.action] {
            if (run) {
                run();
            }
        });
        row->addWidget(segment);
        m_segments.append(segment);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void QVSegGroup::setActiveLabel(const std::optional<QString>& label) {
    m_active = label;
    for (QAbstractButton* button : m_segments) {
        // The cast holds because the constructor appends only SegButtons. Matching is by text, so
        // two segments with the same label both light up, and nullopt clears every segment.
        static_cast<SegButton*>(button)->active = label && *label == button->text();
        button->update();
    }
}

bool QVSegGroup::isActive(int segment) const {
    // The caller must pass 0 <= segment < segments().size().
    return static_cast<SegButton*>(m_segments.at(segment))->active;
}

void QVSegGroup::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintSegTrack(painter, rect(), appearanceOf(this));
}

// --- row controls ----------------------------------------------------------------

QVCheckbox::QVCheckbox(QWidget* parent) : QAbstractButton(parent) {
    // The box is not checkable: a click emits clicked() but leaves m_on alone. setOn repaints only
    // when the value actually changes.
    setFixedSize(14, 14);
    setCursor(Qt::PointingHandCursor);
}

void QVCheckbox::setOn(bool on) {
    if (m_on != on) {
        m_on = on;
        update();
    }
}

void QVCheckbox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintCheckbox(painter, rect(), m_on, appearanceOf(this));
}

QVSwitch::QVSwitch(QWidget* parent) : QAbstractButton(parent) {
    // Checkable, so a click flips isChecked() and emits toggled().
    setCheckable(true);
    // This is called in QVSwitch's own constructor, so it resolves to QVSwitch::sizeHint and fixes
    // the size at 28 x 18.
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void QVSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintSwitch(painter, rect(), isChecked(), isEnabled(), appearanceOf(this));
}

QVBadge::QVBadge(bool isSplit, qint64 count, bool isFlagged, QWidget* parent)
    : QWidget(parent), m_split(isSplit), m_count(count), m_flagged(isFlagged) {
    // The state is set only here, so the hint from badgeSize never changes after construction.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize QVBadge::sizeHint() const {
    return badgeSize(m_split, m_count).toSize();
}

void QVBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintBadge(painter, rect(), m_split, m_count, m_flagged, appearanceOf(this));
}

QVProgressBar::QVProgressBar(QWidget* parent) : QWidget(parent) {
    // Five pixels tall and free to stretch sideways to whatever width the layout gives.
    setFixedHeight(5);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void QVProgressBar::setProgress(double fraction, Fill fill) {
    // The fraction is stored as given, with no clamping here; it goes to paintProgressBar
    // unchanged.
    m_fraction = fraction;
    m_fill = fill;
    update();
}

void QVProgressBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintProgressBar(painter, rect(), m_fraction, m_fill, appearanceOf(this));
}

QVQueueOutcomeBar::QVQueueOutcomeBar(QWidget* parent) : QWidget(parent) {
    setFixedHeight(5);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void QVQueueOutcomeBar::setSegments(QList<BarSegment> segments) {
    // Taken by value and moved in, so callers can pass a temporary without a copy.
    m_segments = std::move(segments);
    update();
}

void QVQueueOutcomeBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintOutcomeBar(painter, rect(), m_segments, appearanceOf(this));
}

// --- QVPathWell --------------------------------------------------------------------

QVPathWell::QVPathWell(Symbols::Symbol icon, const QString& placeholder, double height,
                       double minWidth, QWidget* parent)
    : QWidget(parent), m_icon(icon), m_placeholder(placeholder), m_height(height),
      m_minWidth(minWidth) {
    // The scale comes from the well's height: a height of 30 gives 0.95 and a height of 28 gives
    // 0.85.
    m_choose = new QVButton(QStringLiteral("Choose\u2026"), QVButton::Kind::standard, false, this);
    m_choose->setDrawScale(pathWellButtonScale(height));
    auto* row = new QHBoxLayout(this);
    // The stretch pushes the button to the right edge, leaving the left side for the painted icon
    // and path.
    row->setContentsMargins(10, 0, 4, 0);
    row->addStretch(1);
    row->addWidget(m_choose, 0, Qt::AlignVCenter);
    // Signal-to-signal connection: a click on the button is re-emitted as choose().
    connect(m_choose, &QAbstractButton::clicked, this, &QVPathWell::choose);
    // int() truncates, so a height of 29.7 fixes the widget at 29.
    setFixedHeight(int(height));
    setMinimumWidth(int(minWidth));
    setMaximumWidth(460);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void QVPathWell::setPlaceholder(const QString& placeholder) {
    m_placeholder = placeholder;
    update();
}

void QVPathWell::setPath(const std::optional<QString>& path) {
    m_path = path;
    // The tooltip shows the full path even when the painted text is cut short; nullopt sets an
    // empty tooltip.
    setToolTip(path.value_or(QString()));
    update();
}

QSize QVPathWell::sizeHint() const {
    return {460, int(m_height)};
}
QSize QVPathWell::minimumSizeHint() const {
    return {int(m_minWidth), int(m_height)};
}

void QVPathWell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The text must end 4 px left of the button, so it reads the button's current layout geometry
    // at paint time.
    paintPathWell(painter, rect(), m_icon, m_path, m_placeholder, m_choose->geometry().left() - 4,
                  appearanceOf(this));
}

// --- texts and heads ---------------------------------------------------------------

QVText::QVText(const QString& text, Palette::Role role, const QFont& font, QWidget* parent)
    : QWidget(parent), m_text(text), m_role(role) {
    setFont(font);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void QVText::setText(const QString& text) {
    // The comparison skips relayout and repaint when the same text is set again.
    if (m_text != text) {
        m_text = text;
        updateGeometry();
        update();
    }
}

void QVText::setAlignment(Qt::Alignment alignment) {
    m_alignment = alignment;
    update();
}

void QVText::setElideMode(Qt::TextElideMode mode) {
    m_elide = mode;
    update();
}

QString QVText::shownText() const {
    // The text is elided to the width inside the contents margins, using the widget's font.
    return QFontMetricsF(font()).elidedText(m_text, m_elide, contentsRect().width());
}

QSize QVText::sizeHint() const {
    const QFontMetricsF metrics(font());
    const QMargins margins = contentsMargins();
    // Two pixels of slack are added on each axis. An advance of 50 and a height of 14 with no
    // margins give 52 x 16.
    return QSizeF(metrics.horizontalAdvance(m_text) + 2 + margins.left() + margins.right(),
                  metrics.height() + 2 + margins.top() + margins.bottom())
        .toSize();
}

QSize QVText::minimumSizeHint() const {
    // A minimum width of 0 lets layouts squeeze the label, and shownText() then elides it.
    return {0, sizeHint().height()};
}

void QVText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The colour is looked up from the role on each paint, so a palette change recolours the text.
    painter.setPen(Palette::color(m_role, palette()));
    painter.setFont(font());
    const QRect area = contentsRect();
    painter.drawText(area, int(m_alignment), shownText());
}

QVSectionHead::QVSectionHead(const QString& title, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(10);
    // Upper-cased without the locale's rules.
    m_title = new QVText(title.toUpper(), Palette::Role::textTertiary,
                         systemFont(11, QFont::Bold, 0.6), this);
    // The count stays hidden until setCount gives it a value.
    m_count =
        new QVText(QString(), Palette::Role::textSecondary, systemFont(11, QFont::Medium), this);
    m_count->hide();
    row->addWidget(m_title);
    row->addWidget(m_count);
    row->addStretch(1);
    // Created without a parent; addLayout reparents it. Callers add trailing controls through
    // trailing().
    m_trailing = new QHBoxLayout;
    m_trailing->setSpacing(8);
    row->addLayout(m_trailing);
}

void QVSectionHead::setCount(const std::optional<QString>& count) {
    m_count->setText(count.value_or(QString()));
    // nullopt hides the count, while an empty string shows an empty label.
    m_count->setVisible(count.has_value());
}

QString QVSectionHead::titleText() const {
    return m_title->text();
}

// --- QVSearchField -----------------------------------------------------------------

QVSearchField::QVSearchField(const QString& placeholder, QWidget* parent) : QWidget(parent) {
    setFixedSize(170, 22);
    m_edit = new QLineEdit(this);
    m_edit->setFrame(false);
    m_edit->setPlaceholderText(placeholder);
    m_edit->setFont(systemFont(12));
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The filter sees key presses before QLineEdit does, so Escape can be taken first.
    m_edit->installEventFilter(this);
    m_clear = new QVIconButton(Symbols::Symbol::xmarkCircleFill, this);
    m_clear->setFixedSize(16, 16);
    QSizePolicy keep = m_clear->sizePolicy();
    // The slot keeps its size when the clear button is hidden, so the edit's width does not jump
    // as text comes and goes.
    keep.setRetainSizeWhenHidden(true);
    m_clear->setSizePolicy(keep);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(7 + 10 + 5, 0, 4, 0); // the magnifier is painted in the margin
    row->setSpacing(5);
    row->addWidget(m_edit, 1);
    row->addWidget(m_clear);
    // QLineEdit::textEdited fires only for user edits, so setText() never re-emits here.
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString& text) {
        updateClearButton();
        emit textEdited(text);
    });
    // clear() does not emit QLineEdit::textEdited, so the empty text is emitted by hand.
    connect(m_clear, &QAbstractButton::clicked, this, [this] {
        m_edit->clear();
        updateClearButton();
        emit textEdited(QString());
    });
    // Using this as the context object drops the connection when the field is destroyed. A field
    // that is not visible ignores the request.
    connect(&NotificationCenter::instance(), &NotificationCenter::posted, this,
            [this](const QString& name) {
                if (name == focusRecordingsSearchNotification && m_edit->window() &&
                    m_edit->isVisible()) {
                    m_edit->setFocus(Qt::ShortcutFocusReason);
                }
            });
    applyColors();
    updateClearButton();
}

void QVSearchField::setText(const QString& text) {
    if (m_edit->text() != text) {
        m_edit->setText(text);
        updateClearButton();
    }
}

QString QVSearchField::text() const {
    return m_edit->text();
}

void QVSearchField::updateClearButton() {
    m_clear->setVisible(!m_edit->text().isEmpty());
}

void QVSearchField::applyColors() {
    const auto appearance = appearanceOf(this);
    QPalette p = m_edit->palette();
    // A transparent base lets the painted track show through the line edit.
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Text, Palette::textPrimary(appearance));
    p.setColor(QPalette::PlaceholderText, Palette::textTertiary(appearance));
    m_edit->setPalette(p);
}

void QVSearchField::changeEvent(QEvent* event) {
    // Palette changes carry appearance switches, so the edit's colours are rebuilt from the new
    // appearance.
    if (event->type() == QEvent::PaletteChange) {
        applyColors();
    }
    QWidget::changeEvent(event);
}

bool QVSearchField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        m_edit->clear();
        updateClearButton();
        emit textEdited(QString());
        if (QWidget* top = m_edit->window()) {
            top->setFocus(Qt::OtherFocusReason); // the field gives up the keyboard
        }
        // Returning true consumes the Escape, so QLineEdit never sees it.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void QVSearchField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const auto appearance = appearanceOf(this);
    paintTrack(painter, rect(), 6, appearance);
    // The 10 x 10 icon at y 6 sits centred in the 22 px height, inside the 22 px left margin set
    // by the layout.
    Symbols::draw(painter, Symbols::Symbol::magnifyingglass, QRectF(7, 6, 10, 10),
                  Palette::textTertiary(appearance), 1.2);
}

// The list is owned by the parent, and the caller sets the model and delegate.
QListView* paintedListView(QWidget* parent) {
    auto* list = new QListView(parent);
    list->setFrameShape(QFrame::NoFrame);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setFocusPolicy(Qt::NoFocus);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Mouse tracking sends moves with no button held, so the delegate can show hover.
    list->setMouseTracking(true);
    list->viewport()->setAutoFillBackground(false);
    QPalette clear = list->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    list->setPalette(clear);
    return list;
}
