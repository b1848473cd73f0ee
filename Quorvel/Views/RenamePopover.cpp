/*
 * Runs a popover that edits how joined files are renamed: presets, saved templates, a pattern
 * field with token chips, a counter and a preview. Every edit goes through updateOptions, which
 * copies the view model's rename options, changes the copy and sets it back. The view model's
 * signals then call refresh, which asks the presenter for a State, brings every control in line
 * with it and refits the height. A file-level pointer allows only one open popover: opening
 * another closes the first. The popover also closes when renaming turns off or the view model is
 * destroyed. Templates are loaded from QSettings on construction and saved back on every add and
 * delete.
 */
#include "Views/RenamePopover.h"

#include "Views/ChipFlowLayout.h"
#include "Views/DesignControls.h"

#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QSettings>
#include <QVBoxLayout>

#include <cmath>

using ControlDrawing::systemFont;
namespace Presenter = RenamePopoverPresenter;

namespace {

constexpr int panelWidth = 430;
// The panel less the rows' insets (14 each side), the label (62) and its gap (10).
constexpr int savedRowWidth = panelWidth - 2 * 14 - 62 - 10;

// The "monospace" family together with the Monospace style hint lets font matching fall back to a
// fixed-pitch font.
QFont monospacedFont(double pixelSize) {
    QFont font = systemFont(pixelSize);
    font.setFamily(QStringLiteral("monospace"));
    font.setStyleHint(QFont::Monospace);
    return font;
}

QPainterPath roundedPath(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// A rounded rectangle behind its children, with an optional outline inside
// its edge; colours asked of the palette at paint time.
class Backdrop : public QWidget {
public:
    using Tint = std::function<QColor(Palette::Appearance)>;
    // The tints are functions of the appearance, called at every paint, so a switch between light
    // and dark repaints in the right colours. An empty outline means that no stroke is drawn.
    Backdrop(double radius, Tint fill, Tint outline = {}, QWidget* parent = nullptr)
        : QWidget(parent), m_radius(radius), m_fill(std::move(fill)),
          m_outline(std::move(outline)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Palette::Appearance appearance = appearanceOf(this);
        const QRectF area = QRectF(rect());
        painter.fillPath(roundedPath(area, m_radius), m_fill(appearance));
        if (m_outline) {
            painter.setPen(QPen(m_outline(appearance), 1));
            // The path is moved in by half a pixel and its radius cut by 0.5. This puts the 1 px
            // stroke wholly inside the edge, following the fill's curve.
            painter.drawPath(roundedPath(area.adjusted(0.5, 0.5, -0.5, -0.5), m_radius - 0.5));
        }
    }

private:
    double m_radius;
    Tint m_fill;
    Tint m_outline;
};

class DigitButton : public QAbstractButton {
public:
    // The digit count is kept only as the button's text. refreshCounter reads that text back as a
    // number to decide which button is checked.
    DigitButton(qint64 digits, QWidget* parent) : QAbstractButton(parent) {
        setText(QString::number(digits));
        setCheckable(true);
        setFocusPolicy(Qt::NoFocus);
        setFont(systemFont(11));
        setFixedSize(24, 18);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Palette::Appearance appearance = appearanceOf(this);
        if (isChecked()) {
            painter.fillPath(roundedPath(QRectF(rect()), 4), Palette::accent());
        }
        painter.setPen(isChecked() ? QColor(Qt::white) : Palette::textSecondary(appearance));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

class StepButton : public QAbstractButton {
public:
    StepButton(Symbols::Symbol symbol, QWidget* parent)
        : QAbstractButton(parent), m_symbol(symbol) {
        setFocusPolicy(Qt::NoFocus);
        // While held, auto-repeat keeps emitting clicked, and each click steps the start once
        // through updateOptions.
        setAutoRepeat(true);
        setFixedSize(15, 11);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const Palette::Appearance appearance = appearanceOf(this);
        // A disabled button is drawn at 0.35 opacity and a pressed one at 0.6.
        painter.setOpacity(isEnabled() ? (isDown() ? 0.6 : 1.0) : 0.35);
        Symbols::draw(painter, m_symbol, QRectF(rect()).adjusted(2, 1, -2, -1),
                      Palette::textSecondary(appearance), 1.2);
    }

private:
    Symbols::Symbol m_symbol;
};

} // namespace

// --- RenameChip ----------------------------------------------------------------

RenameChip::RenameChip(const QString& text, bool monospaced, QWidget* parent)
    : QAbstractButton(parent), m_monospaced(monospaced) {
    setText(text);
    setFocusPolicy(Qt::NoFocus);
    // Monospaced chips are the token and saved-template chips. They get the tinted pill look in
    // paintEvent.
    setFont(monospaced ? monospacedFont(10.5) : systemFont(11));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void RenameChip::setSelected(bool selected) {
    if (m_selected != selected) {
        m_selected = selected;
        update();
    }
}

void RenameChip::setSymbol(Symbols::Symbol symbol) {
    m_symbol = symbol;
    // sizeHint depends on whether a symbol is set, so the layout is told the size changed.
    updateGeometry();
    update();
}

QSize RenameChip::sizeHint() const {
    const QFontMetricsF metrics(font());
    const double content = m_symbol ? metrics.height() : metrics.horizontalAdvance(text());
    // A symbol chip's content is a square of the font's height; otherwise it is the text's
    // advance. The +18 and +6 match the 9 px and 3 px insets that paintEvent takes. For example,
    // text 40.2 px wide in a 13 px font gives 59×19.
    return QSize(int(std::ceil(content)) + 18, int(std::ceil(metrics.height())) + 6);
}

void RenameChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Palette::Appearance appearance = appearanceOf(this);
    painter.setOpacity(isDown() ? 0.7 : 1.0);
    QColor fill = Palette::overlay(0.1, appearance);
    QColor ink = Palette::textPrimary(appearance);
    // Selection wins over the monospaced tint, so a selected saved template is drawn like a
    // selected preset.
    if (m_selected) {
        fill = Palette::accent();
        ink = Qt::white;
    } else if (m_monospaced) {
        fill = Palette::accent();
        fill.setAlphaF(0.2);
        ink = Palette::amber(appearance);
    }
    // Monospaced chips get radius 9, nearly a pill at their height; the others get radius 5.
    painter.fillPath(roundedPath(QRectF(rect()), m_monospaced ? 9 : 5), fill);
    const QRect content = rect().adjusted(9, 3, -9, -3);
    // With a symbol set, the text is not drawn at all.
    if (m_symbol) {
        Symbols::draw(painter, *m_symbol, QRectF(content).adjusted(1, 1, -1, -1), ink, 1.1);
        return;
    }
    painter.setPen(ink);
    painter.setFont(font());
    painter.drawText(content, Qt::AlignCenter | Qt::TextSingleLine, text());
}

// --- ElidedLine ----------------------------------------------------------------

ElidedLine::ElidedLine(const QString& text, Palette::Role role, const QFont& font, int indent,
                       QWidget* parent)
    : QWidget(parent), m_text(text), m_role(role), m_indent(indent) {
    setFont(font);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

bool ElidedLine::isElided() const {
    // Measures the full text against the width left after the indent.
    return QFontMetricsF(font()).horizontalAdvance(m_text) > width() - m_indent;
}

QSize ElidedLine::sizeHint() const {
    const QFontMetricsF metrics(font());
    // The preferred width holds the whole text plus 1 px, so nothing elides at that size. The
    // minimum is the indent alone, so a narrow layout squeezes the line and the text elides in the
    // middle.
    return QSize(m_indent + int(std::ceil(metrics.horizontalAdvance(m_text))) + 1,
                 int(std::ceil(metrics.height())));
}

QSize ElidedLine::minimumSizeHint() const {
    return {m_indent, sizeHint().height()};
}

void ElidedLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(Palette::color(m_role, palette()));
    painter.setFont(font());
    const QRect area = rect().adjusted(m_indent, 0, 0, 0);
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(font()).elidedText(m_text, Qt::ElideMiddle, area.width()));
}

void ElidedLine::resizeEvent(QResizeEvent*) {
    // The full text appears as a tooltip only while the line is cut short. It is re-decided on
    // each resize, and converted from plain text so file names are not read as markup.
    setToolTip(isElided() ? Qt::convertFromPlainText(m_text) : QString());
}

// --- RenamePopover -------------------------------------------------------------

namespace {
// A QPointer, so it reads null once the open popover is deleted.
QPointer<RenamePopover> openPopover;
}

RenamePopover* RenamePopover::showUnder(QWidget* anchor, ConversionViewModel& viewModel,
                                        std::function<void()> onClose) {
    // Any popover already open is closed first, so at most one is open through this function.
    if (openPopover) {
        openPopover->close();
    }
    auto* popover = new RenamePopover(viewModel, std::move(onClose), anchor);
    openPopover = popover;
    popover->popUp(Edge::bottom);
    return popover;
}

RenamePopover* RenamePopover::current() {
    return openPopover;
}

RenamePopover::RenamePopover(ConversionViewModel& viewModel, std::function<void()> onClose,
                             QWidget* anchor)
    : PopoverFrame(anchor), m_viewModel(&viewModel), m_onClose(std::move(onClose)),
      m_templates(RenameTemplates::load(QSettings())), m_wasEnabled(viewModel.renameEnabled()) {
    if (!m_onClose) {
        // Without a given onClose, closing turns renaming off. The captured pointer is tested
        // first, since the view model may be gone by then.
        m_onClose = [model = m_viewModel] {
            if (model) {
                model->setRenameEnabled(false);
            }
        };
    }
    build();
    // Any of these changes can alter the selection marks, the counter or the preview, so each one
    // triggers a full refresh.
    for (auto signal : {&ConversionViewModel::renameChanged, &ConversionViewModel::selectionChanged,
                        &ConversionViewModel::groupsChanged, &ConversionViewModel::settingsChanged,
                        &ConversionViewModel::startDateRevisionChanged}) {
        connect(&viewModel, signal, this, &RenamePopover::refresh);
    }
    connect(&viewModel, &ConversionViewModel::renameChanged, this,
            &RenamePopover::followRenameEnabled);
    // A popover outliving its view model closes itself; every method that uses m_viewModel first
    // tests it or runs only from refresh.
    connect(&viewModel, &QObject::destroyed, this, &QWidget::close);
    refresh();
}

RenamePopover::~RenamePopover() {
    // Deleted while open, the field loses the focus only once this is gone.
    disconnect(m_startField, nullptr, this, nullptr);
}

// The "＋" chip; one stands in each of its two places, shown in one at most.
RenameChip* RenamePopover::makeSaveChip() {
    auto* chip = new RenameChip(QStringLiteral("\uFF0B"), false);
    chip->setToolTip(QStringLiteral("Save current pattern as a template"));
    chip->setSymbol(Symbols::Symbol::plus);
    // Hidden until refresh decides which of the two places, if any, shows a save chip.
    chip->hide();
    connect(chip, &QAbstractButton::clicked, this, &RenamePopover::saveTemplate);
    return chip;
}

void RenamePopover::build() {
    // The panel's width is fixed, so savedRowWidth is the real width of the saved chips' line.
    content()->setFixedWidth(panelWidth);
    auto* stack = new QVBoxLayout(content());
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    // Header: the title centred over the width, the close button at its end.
    auto* header = new QWidget;
    auto* headerGrid = new QGridLayout(header);
    headerGrid->setContentsMargins(12, 9, 12, 8);
    auto* title = new QVText(QStringLiteral("Rename Joined Files"), Palette::Role::textPrimary,
                             systemFont(12, QFont::DemiBold));
    title->setAlignment(Qt::AlignCenter);
    headerGrid->addWidget(title, 0, 0, Qt::AlignCenter);
    m_close = new QVIconButton(Symbols::Symbol::xmark);
    m_close->setToolTip(QStringLiteral("Close (turns renaming off)"));
    m_close->setFocusPolicy(Qt::NoFocus);
    // The title and the close button share one grid cell. The title is centred over the whole
    // width, and the button sits at the right on top of it.
    headerGrid->addWidget(m_close, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        const QPointer<RenamePopover> self = this;
        // onClose may turn renaming off, and followRenameEnabled then closes this popover. The
        // function is copied and the popover watched so that neither the running function nor
        // close() depends on a deleted object.
        const std::function<void()> onClose = m_onClose;
        onClose();
        if (self) {
            self->close();
        }
    });
    stack->addWidget(header);

    auto* rule = new Backdrop(0, [](Palette::Appearance a) { return Palette::overlaySubtle(a); });
    rule->setFixedHeight(1);
    stack->addWidget(rule);

    auto* rows = new QVBoxLayout;
    rows->setContentsMargins(14, 12, 14, 13);
    rows->setSpacing(11);
    stack->addLayout(rows);

    // Presets, and the "＋" chip after them while nothing is saved.
    auto* presets = new QWidget;
    auto* presetLine = new QHBoxLayout(presets);
    presetLine->setContentsMargins(0, 0, 0, 0);
    presetLine->setSpacing(5);
    for (const RenameTemplates::Preset& preset : RenameTemplates::presets()) {
        auto* chip = new RenameChip(preset.label, false);
        // A preset only sets the pattern; its chip's selection comes back through refresh, with
        // the rest of the panel.
        connect(chip, &QAbstractButton::clicked, this,
                [this, pattern = preset.pattern] { setPattern(pattern); });
        presetLine->addWidget(chip);
        m_presetChips.append(chip);
    }
    m_presetSaveChip = makeSaveChip();
    presetLine->addWidget(m_presetSaveChip);
    m_presetsRow = labelledRow(QStringLiteral("Preset:"), presets, false);
    rows->addWidget(m_presetsRow);

    // Saved templates, wrapping; the "＋" chip last once some exist.
    m_savedChips = new QWidget;
    m_savedFlow = new ChipFlowLayout(5, 5, m_savedChips);
    m_savedFlow->setContentsMargins(0, 0, 0, 0);
    m_savedSaveChip = makeSaveChip();
    m_savedFlow->addWidget(m_savedSaveChip);
    m_savedRow = labelledRow(QStringLiteral("Saved:"), m_savedChips, true);
    // Hidden until templates exist; rebuildSavedRow shows it again.
    m_savedRow->hide();
    rows->addWidget(m_savedRow);

    // The pattern in its well, the token chips under it.
    auto* pattern = new QWidget;
    auto* patternStack = new QVBoxLayout(pattern);
    patternStack->setContentsMargins(0, 0, 0, 0);
    patternStack->setSpacing(7);
    auto* well = new Backdrop(
        6, [](Palette::Appearance a) { return Palette::shadow(0.3, a); },
        [](Palette::Appearance a) { return Palette::overlayStrong(a); });
    auto* wellLine = new QHBoxLayout(well);
    wellLine->setContentsMargins(8, 0, 8, 0);
    m_patternField = new CaretTextField;
    m_patternField->setFont(monospacedFont(12));
    m_patternField->setFixedHeight(24);
    wellLine->addWidget(m_patternField);
    m_caret.setField(m_patternField);
    // textEdited fires only for the user's typing, so setBoundText in refresh does not loop back
    // here.
    connect(m_patternField, &QLineEdit::textEdited, this, &RenamePopover::setPattern);
    patternStack->addWidget(well);
    auto* tokenLine = new QHBoxLayout;
    tokenLine->setSpacing(5);
    for (const Presenter::Token& token : Presenter::tokens()) {
        auto* chip = new RenameChip(token.token, true);
        chip->setToolTip(token.caption);
        connect(chip, &QAbstractButton::clicked, this, [this, text = token.token] {
            if (!m_viewModel) {
                return;
            }
            // The token goes in at the field's caret in the current pattern. The resulting pattern
            // is handed back to setPattern, like any other edit.
            m_caret.insert(text, m_viewModel->renameOptions().pattern,
                           [this](const QString& changed) { setPattern(changed); });
        });
        tokenLine->addWidget(chip);
        m_tokenChips.append(chip);
    }
    tokenLine->addStretch(1);
    patternStack->addLayout(tokenLine);
    rows->addWidget(labelledRow(QStringLiteral("Pattern:"), pattern, true));

    m_counterRow = labelledRow(QStringLiteral("Counter:"), buildCounter(), false);
    // The whole counter row is faded to the state's counterOpacity through this effect.
    m_counterFade = new QGraphicsOpacityEffect(m_counterRow);
    m_counterRow->setGraphicsEffect(m_counterFade);
    rows->addWidget(m_counterRow);

    auto* preview = new Backdrop(
        6, [](Palette::Appearance a) { return Palette::shadow(0.28, a); },
        [](Palette::Appearance a) { return Palette::overlaySubtle(a); });
    m_previewStack = new QVBoxLayout(preview);
    m_previewStack->setContentsMargins(9, 7, 9, 7);
    m_previewStack->setSpacing(6);
    rows->addWidget(labelledRow(QStringLiteral("Preview:"), preview, true));
}

QWidget* RenamePopover::labelledRow(const QString& label, QWidget* content, bool fills) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    auto* text = new QVText(label, Palette::Role::textSecondary, systemFont(12));
    text->setAlignment(Qt::AlignRight | Qt::AlignTop);
    text->setContentsMargins(0, 3, 0, 0);
    text->setFixedWidth(62);
    line->addWidget(text, 0, Qt::AlignTop);
    line->addWidget(content, fills ? 1 : 0, Qt::AlignTop);
    if (!fills) {
        line->addStretch(1);
    }
    return row;
}

QWidget* RenamePopover::buildCounter() {
    m_counterContent = new QWidget;
    auto* line = new QHBoxLayout(m_counterContent);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(14);

    auto* startGroup = new QHBoxLayout;
    startGroup->setSpacing(7);
    startGroup->addWidget(
        new QVText(QStringLiteral("Start at"), Palette::Role::textSecondary, systemFont(11)));
    m_startField = new QLineEdit;
    m_startField->setFixedWidth(48);
    m_startField->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_startField->setFont(systemFont(11));
    // Commits on Return or on focus loss rather than on every keystroke, so a half-typed number is
    // never applied.
    connect(m_startField, &QLineEdit::editingFinished, this, &RenamePopover::commitStart);
    startGroup->addWidget(m_startField);
    auto* stepper = new Backdrop(
        4, [](Palette::Appearance a) { return Palette::overlay(0.1, a); },
        [](Palette::Appearance a) { return Palette::overlayStrong(a); });
    auto* steps = new QVBoxLayout(stepper);
    steps->setContentsMargins(0, 0, 0, 0);
    steps->setSpacing(0);
    m_stepUp = new StepButton(Symbols::Symbol::chevronUp, stepper);
    m_stepDown = new StepButton(Symbols::Symbol::chevronDown, stepper);
    m_stepUp->setToolTip(QStringLiteral("Increase"));
    m_stepDown->setToolTip(QStringLiteral("Decrease"));
    steps->addWidget(m_stepUp);
    steps->addWidget(m_stepDown);
    connect(m_stepUp, &QAbstractButton::clicked, this, [this] {
        // The presenter decides each step's value. refreshCounter enables or disables the buttons
        // at the limits through canStepUp and canStepDown.
        updateOptions([](auto& options) { options.start = Presenter::steppedUp(options.start); });
    });
    connect(m_stepDown, &QAbstractButton::clicked, this, [this] {
        updateOptions([](auto& options) { options.start = Presenter::steppedDown(options.start); });
    });
    startGroup->addWidget(stepper);
    line->addLayout(startGroup);

    auto* digitsGroup = new QHBoxLayout;
    digitsGroup->setSpacing(7);
    digitsGroup->addWidget(
        new QVText(QStringLiteral("Digits"), Palette::Role::textSecondary, systemFont(11)));
    auto* selector =
        new Backdrop(6, [](Palette::Appearance a) { return Palette::shadow(0.28, a); });
    auto* choices = new QHBoxLayout(selector);
    choices->setContentsMargins(1, 1, 1, 1);
    choices->setSpacing(1);
    // One checkable button for each digit choice. Which one is checked is decided only by
    // refreshCounter, from the options.
    for (const qint64 digits : Presenter::digitChoices()) {
        auto* button = new DigitButton(digits, selector);
        connect(button, &QAbstractButton::clicked, this, [this, digits] {
            updateOptions([digits](auto& options) { options.digits = digits; });
        });
        choices->addWidget(button);
        m_digitButtons.append(button);
    }
    digitsGroup->addWidget(selector);
    line->addLayout(digitsGroup);
    return m_counterContent;
}

RenameChip* RenamePopover::saveChip() const {
    // At most one of the two save chips is visible. This returns that one, or null when neither is
    // shown.
    if (!m_presetSaveChip->isHidden()) {
        return m_presetSaveChip;
    }
    return m_savedSaveChip->isHidden() ? nullptr : m_savedSaveChip;
}

double RenamePopover::counterOpacity() const {
    return m_counterFade->opacity();
}

void RenamePopover::refresh() {
    if (!m_viewModel) {
        return;
    }
    const RenamePatternEngine::Options& options = m_viewModel->renameOptions();
    // The presenter turns the options and the templates into one State that everything below
    // reads.
    const Presenter::State state = Presenter::of(options, m_templates);
    for (qsizetype i = 0; i < m_presetChips.size(); ++i) {
        // State.presets is read by the same index as the chips built from
        // RenameTemplates::presets().
        m_presetChips.at(i)->setSelected(state.presets.at(i).selected);
    }
    m_presetSaveChip->setHidden(state.savePlace != Presenter::SavePlace::presetsRow);
    rebuildSavedRow(state);
    m_patternField->setBoundText(options.pattern);
    refreshCounter(state);
    refreshPreview();
    // Runs last, since it measures rows whose contents and visibility were just changed.
    fitHeight();
}

void RenamePopover::rebuildSavedRow(const Presenter::State& state) {
    m_savedRow->setHidden(state.templates.isEmpty());
    m_savedSaveChip->setHidden(state.savePlace != Presenter::SavePlace::savedRow);
    QStringList shown;
    for (const Presenter::Chip& chip : m_shownTemplates) {
        shown.append(chip.text);
    }
    QStringList wanted;
    for (const Presenter::Chip& chip : state.templates) {
        wanted.append(chip.text);
    }
    // Chips are rebuilt only when the list of template texts changed; otherwise only their
    // selection marks are updated below.
    if (shown != wanted) {
        // A chip may be the sender of the click that got here: deleted later.
        for (RenameChip* chip : std::as_const(m_templateChips)) {
            m_savedFlow->removeWidget(chip);
            chip->hide();
            chip->deleteLater();
        }
        m_templateChips.clear();
        // The save chip is taken out and put back after the new chips, so it stays last in the
        // flow.
        m_savedFlow->removeWidget(m_savedSaveChip);
        for (const Presenter::Chip& saved : state.templates) {
            auto* chip = new RenameChip(saved.text, true);
            chip->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(chip, &QAbstractButton::clicked, this,
                    [this, pattern = saved.pattern] { setPattern(pattern); });
            connect(chip, &QWidget::customContextMenuRequested, this,
                    [this, chip, pattern = saved.pattern](const QPoint& at) {
                        templateMenu(pattern)->popup(chip->mapToGlobal(at));
                    });
            m_savedFlow->addWidget(chip);
            chip->show(); // counted by the layout at once, not after the queued show
            m_templateChips.append(chip);
        }
        m_savedFlow->addWidget(m_savedSaveChip);
    }
    m_shownTemplates = state.templates;
    // m_templateChips matches state.templates by index, since both were built from the same list.
    for (qsizetype i = 0; i < m_templateChips.size(); ++i) {
        m_templateChips.at(i)->setSelected(state.templates.at(i).selected);
    }
}

void RenamePopover::refreshCounter(const Presenter::State& state) {
    const qint64 start = m_viewModel->renameOptions().start;
    // While the state disables the counter, its controls take no input and the row is faded.
    m_counterContent->setEnabled(state.counterEnabled);
    m_counterFade->setOpacity(state.counterOpacity);
    // The field is rewritten only when the value changed, so text being
    // typed survives other changes of the panel.
    if (m_shownStart != start) {
        m_startField->setText(Presenter::startText(start, QLocale()));
        m_shownStart = start;
    }
    m_stepUp->setEnabled(Presenter::canStepUp(start));
    m_stepDown->setEnabled(Presenter::canStepDown(start));
    for (QAbstractButton* button : std::as_const(m_digitButtons)) {
        // Checks only the button whose parsed text equals the current digit count.
        button->setChecked(button->text().toLongLong() == m_viewModel->renameOptions().digits);
    }
}

void RenamePopover::refreshPreview() {
    const Presenter::Preview preview =
        Presenter::preview(m_viewModel->renamePreviewRows(Presenter::previewLimit));
    // An unchanged preview keeps its widgets, so refreshes caused by unrelated changes do not
    // rebuild them.
    if (m_shownPreview == preview) {
        return;
    }
    m_shownPreview = preview;
    while (QLayoutItem* item = m_previewStack->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            // Removed widgets are hidden at once but deleted later, since the change may come from
            // an event they are still handling.
            widget->deleteLater();
        }
        delete item;
    }
    m_previewLines.clear();
    const QFont font = monospacedFont(10.5);
    // A hint replaces all the lines, leaving a single line in the preview.
    if (preview.hint) {
        auto* hint = new ElidedLine(*preview.hint, Palette::Role::textTertiary, font);
        m_previewStack->addWidget(hint);
        hint->show();
        m_previewLines.append(hint);
        return;
    }
    for (const Presenter::PreviewLine& line : preview.lines) {
        auto* entry = new QWidget;
        auto* pair = new QVBoxLayout(entry);
        pair->setContentsMargins(0, 0, 0, 0);
        pair->setSpacing(1);
        auto* original = new ElidedLine(line.original, Palette::Role::textTertiary, font);
        // Each entry pairs the original name, dimmed, with the result in amber, indented 12 px
        // under it.
        auto* result = new ElidedLine(line.result, Palette::Role::amber, font, 12);
        pair->addWidget(original);
        pair->addWidget(result);
        m_previewStack->addWidget(entry);
        // Shown at once so the layout counts the entry when fitHeight measures it in the same
        // refresh.
        entry->show();
        m_previewLines << original << result;
    }
}

void RenamePopover::fitHeight() {
    // The popover takes its contents' size hint, which knows nothing of
    // wrapping: the saved chips get the height of their lines in the width
    // they have, which the panel's fixed width decides.
    m_savedChips->setFixedHeight(m_savedFlow->heightForWidth(savedRowWidth));
    // The nested layouts' cached sizes lag behind what changed since the last
    // turn of the event loop, and the size is wanted now.
    for (QWidget* child : findChildren<QWidget*>()) {
        if (child->layout()) {
            child->layout()->invalidate();
        }
        child->updateGeometry();
    }
    // The sizes are recomputed only after every descendant's layout has been invalidated.
    refit();
}

void RenamePopover::setPattern(const QString& pattern) {
    updateOptions([&pattern](auto& options) { options.pattern = pattern; });
}

void RenamePopover::updateOptions(
    const std::function<void(RenamePatternEngine::Options&)>& change) {
    if (!m_viewModel) {
        return;
    }
    // Copy, change, set: the view model holds the options. Its signals then refresh the panel, so
    // nothing here updates controls directly.
    RenamePatternEngine::Options options = m_viewModel->renameOptions();
    change(options);
    m_viewModel->setRenameOptions(options);
}

void RenamePopover::commitStart() {
    if (!m_viewModel) {
        return;
    }
    // When the text does not parse, the options stay as they were.
    if (const auto start = Presenter::parseStart(m_startField->text(), QLocale())) {
        updateOptions([start](auto& options) { options.start = *start; });
    }
    // Whatever was typed, the field shows the value now in use.
    const qint64 start = m_viewModel->renameOptions().start;
    m_startField->setText(Presenter::startText(start, QLocale()));
    m_shownStart = start;
}

void RenamePopover::followRenameEnabled() {
    const bool enabled = m_viewModel && m_viewModel->renameEnabled();
    // Closes only on a change from on to off, so a popover opened with renaming off is not closed
    // by other rename changes.
    if (m_wasEnabled && !enabled) {
        close();
    }
    m_wasEnabled = enabled;
}

void RenamePopover::saveTemplate() {
    if (!m_viewModel) {
        return;
    }
    RenameTemplates copy = m_templates;
    copy.add(m_viewModel->renameOptions().pattern);
    // m_templates takes the changed copy before the save, so the refresh below sees it.
    m_templates = copy;
    QSettings settings;
    copy.save(settings);
    // Templates are not part of the view model, so no signal follows and the panel is refreshed
    // directly.
    refresh();
}

// Deleting needs no view model, so unlike saveTemplate it has no guard. The refresh that follows
// checks for the view model itself.
void RenamePopover::deleteTemplate(const QString& pattern) {
    RenameTemplates copy = m_templates;
    copy.remove(pattern);
    m_templates = copy;
    QSettings settings;
    copy.save(settings);
    refresh();
}

QMenu* RenamePopover::templateMenu(const QString& pattern) {
    // A new menu for each request, deleted when it closes; the pattern is captured by value for
    // its action.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* remove = menu->addAction(QStringLiteral("Delete Template"));
    connect(remove, &QAction::triggered, this, [this, pattern] { deleteTemplate(pattern); });
    return menu;
}

void RenamePopover::showEvent(QShowEvent* event) {
    // Only now are the children shown, and so counted by the layouts.
    PopoverFrame::showEvent(event);
    // Refits now that the children are shown, since sizes measured before showing leave out hidden
    // widgets.
    fitHeight();
}
