/*
 * Builds the detail panel of one queue job: its source and applied timecode, its output folder
 * and, for a finished job, a verification section with issue chips, a progress bar and a
 * thorough-verify button. The panel keeps only the job's id and looks the job up in QueueManager
 * on each use; the disclosure comes in through setDisclosure, and refresh re-reads the job.
 * m_editor holds the working override values: the pencil toggles an OverrideEditorPopover whose
 * edits flow into m_editor, and whose Set and Revert write the override to the queue. Any change
 * of the preferred height is signalled through heightChanged.
 */
#include "Views/TimecodeDisclosurePanel.h"

#include "Queue/QueueManager.h"
#include "Views/ControlDrawing.h"
#include "Views/IntegrityChip.h"
#include "Views/Models/TimecodePanelPresenter.h"
#include "Views/Models/VerificationPresenter.h"
#include "Views/TimecodeField.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTextDocument>
#include <QVBoxLayout>

using ControlDrawing::systemFont;
namespace Presenter = TimecodePanelPresenter;

namespace {

// Labels are 72 pixels wide and detailRow puts 8 pixels after them, so an indent of 80 lines
// content up with the value column.
constexpr int labelWidth = 72;
constexpr int indent = 80;

QColor withOpacity(QColor color, double opacity) {
    // The opacity multiplies the colour's existing alpha: an opaque tint at 0.12 ends with alpha
    // 0.12, and a half-transparent one with 0.06.
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QFont monospaced(double pixels) {
    QFont font = systemFont(pixels);
    // The generic family name and the style hint together let font matching pick a fixed-width
    // face.
    font.setFamily(QStringLiteral("monospace"));
    font.setStyleHint(QFont::Monospace);
    return font;
}

// A path that keeps both its ends when shortened.
class MiddleElidedText : public QVText {
public:
    using QVText::QVText;

protected:
    // The text is drawn here and not by QVText, shortened in the middle to the width of
    // contentsRect so both ends of the path stay readable.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(Palette::color(m_role, palette()));
        painter.setFont(font());
        painter.drawText(
            contentsRect(), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(font()).elidedText(text(), Qt::ElideMiddle, contentsRect().width()));
    }

private:
    Palette::Role m_role = Palette::Role::textSecondary;
};

// The pencil: outlined without an override, filled in the accent colour with one.
class PencilButton : public QAbstractButton {
public:
    explicit PencilButton(QWidget* parent) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }
    // Every state change also replaces the tooltip and schedules a repaint.
    void setState(const Presenter::OverrideButton& state) {
        m_state = state;
        setToolTip(state.help);
        update();
    }
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The filled or outlined pencil follows the state, inset by one pixel on each side of the
        // 16-pixel button.
        Symbols::draw(
            painter,
            m_state.filled ? Symbols::Symbol::pencilCircleFill : Symbols::Symbol::pencilCircle,
            QRectF(rect()).adjusted(1, 1, -1, -1), Palette::color(m_state.tint, palette()));
    }

private:
    // A new button starts in the state for no override until setState is called.
    Presenter::OverrideButton m_state = Presenter::overrideButton(false);
};

// A text button without a frame, in one colour of the palette, faded while disabled.
class PlainButton : public QAbstractButton {
public:
    PlainButton(const QString& text, Palette::Role role, QFont::Weight weight, QWidget* parent)
        : QAbstractButton(parent), m_role(role) {
        setText(text);
        setFont(systemFont(11, weight));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }
    QSize sizeHint() const override {
        // The hint is the text's width plus 8 and its line height plus 6, since no frame or margin
        // is drawn.
        return QSize(QFontMetrics(font()).horizontalAdvance(text()) + 8,
                     QFontMetrics(font()).height() + 6);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Disabled buttons are drawn at 0.35 opacity, pressed ones at 0.6 and all others at full
        // opacity.
        painter.setOpacity(isEnabled() ? (isDown() ? 0.6 : 1.0) : 0.35);
        painter.setPen(Palette::color(m_role, palette()));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    Palette::Role m_role;
};

// A hairline with room above and below it.
class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(9); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // A one-pixel line at y 4 of the 9-pixel widget leaves 4 pixels above and below.
        painter.fillRect(QRectF(0, 4, width(), 1), Palette::overlaySubtle(palette()));
    }
};

QVText* label(const QString& text, QWidget* parent) {
    auto* label = new QVText(text, Palette::Role::textTertiary, systemFont(11), parent);
    // The fixed width keeps every row's values starting at the same x.
    label->setFixedWidth(labelWidth);
    return label;
}

// A row of the panel: its label in the fixed column, then its values.
QHBoxLayout* detailRow(QWidget* row, const QString& title) {
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(label(title, row), 0, Qt::AlignVCenter);
    return layout;
}

// The holder carries the indent as its left margin; the child is reparented into it, stretches up
// to maximumWidth and is kept to the left, as with the 220-pixel progress bar.
QWidget* indented(QWidget* parent, QWidget* child, int maximumWidth = QWIDGETSIZE_MAX) {
    auto* holder = new QWidget(parent);
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(indent, 0, 0, 0);
    layout->setSpacing(0);
    child->setParent(holder);
    child->setMaximumWidth(maximumWidth);
    layout->addWidget(child, 1, Qt::AlignLeft | Qt::AlignVCenter);
    layout->addStretch(0);
    return holder;
}

} // namespace

// --- chip ----------------------------------------------------------------------------------

namespace {

// All colours come from the chip's tint: the fill at 12 percent and the border at 28 percent of
// its alpha; the help is converted from plain text so characters such as < show literally in the
// tooltip.
IntegrityChipStyle chipStyle(const VerificationCheck& check, Palette::Appearance appearance) {
    const VerificationPresenter::Chip chip = VerificationPresenter::chip(check);
    const QColor tint = Palette::color(chip.tint, appearance);
    IntegrityChipStyle style;
    style.showsSymbol = true;
    style.foreground = tint;
    style.fill = withOpacity(tint, 0.12);
    style.border = withOpacity(tint, 0.28);
    style.label = chip.label;
    style.toolTip = Qt::convertFromPlainText(chip.help, Qt::WhiteSpaceNormal);
    return style;
}

Symbols::Symbol chipSymbol(const VerificationCheck& check) {
    // Only the octagon symbol maps to the octagon; every other chip symbol is drawn as the
    // triangle.
    return VerificationPresenter::chip(check).symbol == VerificationPresenter::Symbol::xmarkOctagon
               ? Symbols::Symbol::xmarkOctagonFill
               : Symbols::Symbol::exclamationTriangleFill;
}

} // namespace

VerificationChip::VerificationChip(const VerificationCheck& check, QWidget* parent)
    : QWidget(parent), m_check(check) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The detail is outside text: it shows as it is.
    setToolTip(chipStyle(check, Palette::Appearance::light).toolTip);
}

QSize VerificationChip::sizeHint() const {
    // Size and painting use the widget's current appearance on each call, so the tint follows the
    // palette.
    return IntegrityChip::sizeHint(chipStyle(m_check, appearanceOf(this)), font()).toSize();
}

void VerificationChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    IntegrityChip::paint(painter, QPointF(0, 0), chipStyle(m_check, appearanceOf(this)), font(),
                         chipSymbol(m_check));
}

// --- popover -------------------------------------------------------------------------------

OverrideEditorPopover::OverrideEditorPopover(QWidget* parent) : QFrame(parent, Qt::Popup) {
    // As a Qt::Popup the frame is its own top-level window and is closed by a press outside it.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    column->addWidget(new QVText(QStringLiteral("Override timecode"), Palette::Role::textPrimary,
                                 systemFont(12, QFont::Medium), this));
    m_field = new TimecodeField(this);
    column->addWidget(m_field);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_set = new PlainButton(QStringLiteral("Set"), Palette::Role::accent, QFont::Medium, this);
    m_revert =
        new PlainButton(QStringLiteral("Revert"), Palette::Role::textTertiary, QFont::Normal, this);
    buttons->addWidget(m_set);
    buttons->addWidget(m_revert);
    buttons->addStretch(1);
    column->addLayout(buttons);

    // Set is enabled only while the field holds a valid timecode, and each edit is passed on,
    // whether valid or not.
    connect(m_field, &TimecodeField::componentsEdited, this, [this](const auto& components) {
        m_set->setEnabled(m_field->isValidTimecode());
        emit edited(components);
    });
    connect(m_set, &QAbstractButton::clicked, this, &OverrideEditorPopover::setRequested);
    connect(m_revert, &QAbstractButton::clicked, this, &OverrideEditorPopover::revertRequested);
}

void OverrideEditorPopover::present(const OverrideEditor& editor) {
    // The field takes the editor's frame rate before its components; Revert shows only while an
    // override is active, and adjustSize fits the frame to whichever buttons are visible.
    m_field->setFrameRate(editor.frameRate());
    m_field->setComponents(editor.components());
    m_set->setEnabled(m_field->isValidTimecode());
    m_revert->setVisible(editor.overrideActive());
    adjustSize();
}

void OverrideEditorPopover::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Like the button, Return writes nothing while the text is no timecode.
        if (m_set->isEnabled()) {
            m_set->click();
        }
        event->accept();
        return;
    case Qt::Key_Escape:
        // Escape reverts only while an override is active; otherwise it falls through to QFrame's
        // default handling.
        if (m_revert->isVisible()) {
            m_revert->click();
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QFrame::keyPressEvent(event);
}

void OverrideEditorPopover::mousePressEvent(QMouseEvent* event) {
    // A press on the button that opened the editor closes it, as a press
    // outside it does, but is not handed on to open it again.
    const bool onOpener =
        m_opener && !rect().contains(event->position().toPoint()) &&
        m_opener->rect().contains(m_opener->mapFromGlobal(event->globalPosition().toPoint()));
    // Set only for presses on the opener, WA_NoMouseReplay stops Qt from passing the closing press
    // on to the pencil, so its click handler does not reopen the editor.
    setAttribute(Qt::WA_NoMouseReplay, onOpener);
    QFrame::mousePressEvent(event);
}

void OverrideEditorPopover::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    // hidden is emitted for every way the popup closes: outside press, hide() or a key.
    emit hidden();
}

void OverrideEditorPopover::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The border rect is inset by half a pixel so the one-pixel outline falls on whole pixels.
    painter.fillRect(rect(), Palette::surfaceRaised(palette()));
    painter.setPen(Palette::overlaySubtle(palette()));
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

// --- panel ---------------------------------------------------------------------------------

TimecodeDisclosurePanel::TimecodeDisclosurePanel(QueueManager& queue, const QUuid& jobId,
                                                 QWidget* parent)
    : QWidget(parent), m_queue(queue), m_jobId(jobId) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);

    // The reading line and the source row are shown in turn by updateBlock, depending on the
    // presenter's block.
    m_reading =
        new QVText(Presenter::readingText, Palette::Role::textTertiary, systemFont(11), this);
    column->addWidget(m_reading);

    m_sourceRow = new QWidget(this);
    QHBoxLayout* source = detailRow(m_sourceRow, Presenter::sourceLabel);
    m_sourceValue = new QVText(QString(), Palette::Role::textTertiary, monospaced(11), m_sourceRow);
    source->addWidget(m_sourceValue);
    source->addStretch(1);
    column->addWidget(m_sourceRow);

    m_appliedRow = new QWidget(this);
    QHBoxLayout* applied = detailRow(m_appliedRow, Presenter::appliedLabel);
    m_appliedValue = new QVText(QString(), Palette::Role::amber, monospaced(11), m_appliedRow);
    m_provenance =
        new QVText(QString(), Palette::Role::textSecondary, systemFont(11), m_appliedRow);
    m_noSignal =
        new QVText(Presenter::noSignal, Palette::Role::textTertiary, systemFont(11), m_appliedRow);
    auto* pencil = new PencilButton(m_appliedRow);
    m_pencil = pencil;
    applied->addWidget(m_appliedValue);
    applied->addWidget(m_provenance);
    applied->addWidget(m_noSignal);
    applied->addWidget(m_pencil);
    applied->addStretch(1);
    column->addWidget(m_appliedRow);

    m_passthrough =
        new QVText(Presenter::passthroughNote, Palette::Role::textTertiary, systemFont(11), this);
    column->addWidget(m_passthrough);
    m_slowMotion = new QVText(QString(), Palette::Role::textSecondary, systemFont(11), this);
    column->addWidget(m_slowMotion);

    auto* outputRow = new QWidget(this);
    QHBoxLayout* output = detailRow(outputRow, Presenter::outputLabel);
    m_outputValue =
        new MiddleElidedText(QString(), Palette::Role::textSecondary, systemFont(11), outputRow);
    // Ignored horizontal sizing keeps a long path from widening the panel; the middle elision fits
    // it to the width it gets.
    m_outputValue->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    output->addWidget(m_outputValue, 1);
    column->addWidget(outputRow);

    // The verification section: a completed job's only.
    m_verification = new QWidget(this);
    auto* verification = new QVBoxLayout(m_verification);
    verification->setContentsMargins(0, 0, 0, 0);
    verification->setSpacing(3);
    verification->addWidget(new Divider(m_verification));
    auto* verifyRow = new QWidget(m_verification);
    QHBoxLayout* verify = detailRow(verifyRow, VerificationPresenter::label);
    m_sentence = new QVText(QString(), Palette::Role::textTertiary, systemFont(11), verifyRow);
    verify->addWidget(m_sentence);
    m_chipRow = new QHBoxLayout;
    m_chipRow->setSpacing(4);
    verify->addLayout(m_chipRow);
    verify->addStretch(1);
    verification->addWidget(verifyRow);
    // The bar and the action column are made without a parent; indented reparents each into its
    // holder.
    m_verifyBar = new QVProgressBar;
    m_verifyBarRow = indented(m_verification, m_verifyBar, 220);
    verification->addWidget(m_verifyBarRow);
    auto* action = new QWidget;
    auto* actionColumn = new QVBoxLayout(action);
    actionColumn->setContentsMargins(0, 4, 0, 0);
    actionColumn->setSpacing(4);
    m_thorough = new QVButton(VerificationPresenter::thoroughVerifyTitle, QVButton::Kind::standard,
                              false, action);
    m_thorough->setSymbol(Symbols::Symbol::checkmarkShield);
    actionColumn->addWidget(m_thorough, 0, Qt::AlignLeft);
    actionColumn->addWidget(new QVText(VerificationPresenter::thoroughVerifyCaption,
                                       Palette::Role::textTertiary, systemFont(11), action));
    verification->addWidget(indented(m_verification, action));
    column->addWidget(m_verification);

    // The popover is a child of the panel but shows as its own popup window; setOpener lets its
    // mousePressEvent recognise presses on the pencil.
    m_popover = new OverrideEditorPopover(this);
    m_popover->hide();
    m_popover->setOpener(m_pencil);
    // The pencil toggles: a press while the editor is open closes it, and mousePressEvent keeps
    // that press from reopening it.
    connect(m_pencil, &QAbstractButton::clicked, this, [this] {
        if (m_popover->isVisible()) {
            m_popover->hide();
        } else {
            openEditor();
        }
    });
    connect(m_popover, &OverrideEditorPopover::edited, this, [this](const auto& typed) {
        // Only the four typed fields are replaced; any other component already in m_editor is
        // kept.
        OverrideEditor::Components components = m_editor.components();
        components.hours = typed.hours;
        components.minutes = typed.minutes;
        components.seconds = typed.seconds;
        components.frames = typed.frames;
        m_editor.setComponents(components);
    });
    connect(m_popover, &OverrideEditorPopover::setRequested, this,
            &TimecodeDisclosurePanel::applyOverride);
    connect(m_popover, &OverrideEditorPopover::revertRequested, this,
            &TimecodeDisclosurePanel::revertOverride);
    connect(m_thorough, &QAbstractButton::clicked, this, [this] {
        // The hashing is the queue's; the panel neither waits for it nor reads its result.
        QPointer<QueueManager> queue(&m_queue);
        const QUuid id = m_jobId;
        QMetaObject::invokeMethod(
            &m_queue,
            [queue, id] {
                if (queue) {
                    queue->thoroughVerify(id);
                }
            },
            Qt::QueuedConnection);
    });

    // Shown anew: the working value starts from the job's override.
    if (const ConversionJob* current = job()) {
        // m_seenOverride starts from the job's override, so refresh re-syncs the editor only when
        // the queue's override changes later.
        m_seenOverride = current->timecodeStringOverride;
    }
    // syncOverride sets the pencil's state, updateBlock picks which rows show and refresh fills in
    // the job's details and announces the height.
    syncOverride();
    updateBlock();
    refresh();
}

const ConversionJob* TimecodeDisclosurePanel::job() const {
    // The pointer points into the queue's job list, so it is used at once and never stored.
    const std::optional<qsizetype> at = m_queue.indexOfJob(m_jobId);
    return at ? &m_queue.jobs().at(*at) : nullptr;
}

void TimecodeDisclosurePanel::setDisclosure(const std::optional<TimecodeDisclosure>& disclosure) {
    // An unchanged disclosure causes no relayout and no heightChanged.
    if (disclosure == m_disclosure) {
        return;
    }
    m_disclosure = disclosure;
    // The editor gets the disclosure's frame rate, or none while nothing has been read.
    m_editor.setSourceFrameRate(m_disclosure ? std::optional(m_disclosure->frameRate)
                                             : std::nullopt);
    updateBlock();
    announceHeight();
}

void TimecodeDisclosurePanel::syncOverride() {
    const ConversionJob* current = job();
    // Without a job the editor is synced as if no override were set.
    m_editor.sync(current ? current->timecodeStringOverride : std::nullopt,
                  m_disclosure ? std::optional(m_disclosure->frameRate) : std::nullopt);
    static_cast<PencilButton*>(m_pencil)->setState(
        Presenter::overrideButton(m_editor.overrideActive()));
}

void TimecodeDisclosurePanel::openEditor() {
    m_popover->present(m_editor);
    // Beside the pencil, on its trailing side, kept on the screen.
    const QPoint anchor =
        m_pencil->mapToGlobal(QPoint(m_pencil->width() + 6, m_pencil->height() / 2));
    // The popover is centred vertically on the pencil, 6 pixels past its trailing edge.
    QPoint at(anchor.x(), anchor.y() - m_popover->height() / 2);
    if (const QScreen* screen = m_pencil->screen()) {
        const QRect room = screen->availableGeometry();
        // The max keeps the upper bound at or above the lower one when the popover is larger than
        // the room; with a room 1920 wide from x 0, a 300-pixel popover anchored at x 1800 moves
        // to 1619.
        at.setX(std::clamp(at.x(), room.left(),
                           std::max(room.left(), room.right() - m_popover->width())));
        at.setY(std::clamp(at.y(), room.top(),
                           std::max(room.top(), room.bottom() - m_popover->height())));
    }
    m_popover->move(at);
    m_popover->show();
    m_popover->field()->setFocus();
}

void TimecodeDisclosurePanel::applyOverride() {
    // When the editor yields no text nothing is written and the popover stays open.
    const std::optional<QString> text = m_editor.apply();
    if (!text) {
        return;
    }
    m_queue.setTimecodeOverride(text, m_jobId);
    // The pencil turns filled at once, without waiting for refresh to see the queue's new
    // override.
    static_cast<PencilButton*>(m_pencil)->setState(Presenter::overrideButton(true));
    m_popover->hide();
}

void TimecodeDisclosurePanel::revertOverride() {
    m_queue.setTimecodeOverride(std::nullopt, m_jobId);
    // The queue is cleared first, then the editor's working value, and the pencil goes back to its
    // outline.
    m_editor.revert();
    static_cast<PencilButton*>(m_pencil)->setState(Presenter::overrideButton(false));
    m_popover->hide();
}

void TimecodeDisclosurePanel::updateBlock() {
    // Which rows show and their texts all come from the presenter's block built from the
    // disclosure.
    const Presenter::TimecodeBlock block = Presenter::timecodeBlock(m_disclosure);
    m_reading->setVisible(block.reading);
    m_sourceRow->setVisible(!block.reading);
    m_sourceValue->setText(block.sourceTimecode);
    m_appliedRow->setVisible(block.applied.has_value());
    if (block.applied) {
        const bool hasTimecode = block.applied->timecode.has_value();
        m_appliedValue->setVisible(hasTimecode);
        m_provenance->setVisible(hasTimecode);
        m_noSignal->setVisible(!hasTimecode);
        m_appliedValue->setText(block.applied->timecode.value_or(QString()));
        m_provenance->setText(block.applied->provenanceLine);
    }
    // The editor is closed when the block no longer offers an override.
    if (!block.offersOverride()) {
        m_popover->hide();
    }
    m_passthrough->setVisible(block.showsPassthroughNote);
    m_slowMotion->setVisible(block.slowMotionNote.has_value());
    m_slowMotion->setText(block.slowMotionNote.value_or(QString()));
}

void TimecodeDisclosurePanel::updateVerification(const ConversionJob& job) {
    m_verification->setVisible(Presenter::showsVerificationSection(job));
    const QList<VerificationCheck> issues = VerificationPresenter::issues(job);
    m_sentence->setVisible(issues.isEmpty());
    m_sentence->setText(VerificationPresenter::sentence(job));
    // Chips are rebuilt only when the list of issues changes; the old ones are found as children
    // of the verify row and deleted.
    if (issues != m_shownIssues) {
        for (VerificationChip* chip : chips()) {
            delete chip;
        }
        for (const VerificationCheck& check : issues) {
            // Each chip is parented to the verify row, the sentence's parent, which is where
            // chips() looks for them.
            m_chipRow->addWidget(new VerificationChip(check, m_sentence->parentWidget()));
        }
        m_shownIssues = issues;
    }
    m_verifyBarRow->setVisible(Presenter::showsVerificationProgress(job));
    m_verifyBar->setProgress(job.verificationProgress, ControlDrawing::Fill::running);
    m_thorough->setEnabled(VerificationPresenter::canVerifyThoroughly(job));
}

void TimecodeDisclosurePanel::refresh() {
    const ConversionJob* current = job();
    if (!current) {
        return;
    }
    // Only a change of the queue's override re-syncs the editor, so repeated refreshes leave its
    // working values alone.
    if (current->timecodeStringOverride != m_seenOverride) {
        m_seenOverride = current->timecodeStringOverride;
        syncOverride();
    }
    m_outputValue->setText(Presenter::outputFolder(*current));
    m_outputValue->setToolTip(Qt::convertFromPlainText(Presenter::outputFolder(*current)));
    updateVerification(*current);
    announceHeight();
}

void TimecodeDisclosurePanel::announceHeight() {
    // heightChanged is emitted only when the preferred height differs from the last one announced.
    const int height = sizeHint().height();
    if (height != m_lastHeight) {
        m_lastHeight = height;
        emit heightChanged();
    }
}

QList<VerificationChip*> TimecodeDisclosurePanel::chips() const {
    // The chips are the VerificationChip children of the verify row.
    return m_sentence->parentWidget()->findChildren<VerificationChip*>();
}

QStringList TimecodeDisclosurePanel::visibleTexts() const {
    QStringList texts;
    for (const QVText* text : findChildren<QVText*>()) {
        // A text counts when it is visible relative to the panel, not empty and in the panel's own
        // window, which leaves out the popover's texts.
        if (text->isVisibleTo(this) && !text->text().isEmpty() && text->window() == window()) {
            texts.append(text->text());
        }
    }
    return texts;
}
