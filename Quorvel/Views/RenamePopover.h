#pragma once

#include "App/ConversionViewModel.h"
#include "App/RenameTemplates.h"
#include "Views/CaretTextField.h"
#include "Views/Models/Palette.h"
#include "Views/Models/RenamePopoverPresenter.h"
#include "Views/PopoverFrame.h"
#include "Views/Symbols.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>

class ChipFlowLayout;
class QGraphicsOpacityEffect;
class QHBoxLayout;
class QLineEdit;
class QMenu;
class QVBoxLayout;
class QVIconButton;

// A rounded chip that is all of its button: preset, token, template or "＋".
// It never takes the focus, so the pattern field keeps its caret while a
// token chip is pressed.
class RenameChip : public QAbstractButton {
    Q_OBJECT
public:
    RenameChip(const QString& text, bool monospaced, QWidget* parent = nullptr);
    bool isMonospaced() const { return m_monospaced; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    // Drawn instead of the text, which stays the chip's name: "＋" has no
    // glyph in many of the desktop's fonts.
    void setSymbol(Symbols::Symbol symbol);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool m_monospaced;
    bool m_selected = false;
    std::optional<Symbols::Symbol> m_symbol;
};

// One line of text shortened in the middle when it does not fit, its whole
// text then as the tooltip. Painted, so outside text is never markup.
class ElidedLine : public QWidget {
    Q_OBJECT
public:
    ElidedLine(const QString& text, Palette::Role role, const QFont& font, int indent = 0,
               QWidget* parent = nullptr);
    QString text() const { return m_text; }
    bool isElided() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QString m_text;
    Palette::Role m_role;
    int m_indent;
};

// The panel that sets how joined files are named while renaming is on:
// presets, saved templates, the pattern with its token chips, the counter
// and a preview of the first selected recordings. Every change goes straight
// into the view model's rename options; only the saved templates are kept
// by the panel itself, in the settings under "rename.templates", read each
// time it opens and written whole after each save or delete.
class RenamePopover : public PopoverFrame {
    Q_OBJECT
public:
    // Opens the panel in a popover under `anchor` (closing any other one)
    // and returns it; it deletes itself once closed. The close button runs
    // `onClose` (by default: turn renaming off) and closes the panel; the
    // panel also closes when renaming is turned off while it is open.
    // Escape or a click outside closes it and leaves renaming on.
    static RenamePopover* showUnder(QWidget* anchor, ConversionViewModel& viewModel,
                                    std::function<void()> onClose = {});
    // The one panel open, if any.
    static RenamePopover* current();

    RenamePopover(ConversionViewModel& viewModel, std::function<void()> onClose, QWidget* anchor);
    ~RenamePopover() override;

    const RenameTemplates& templates() const { return m_templates; }
    void saveTemplate();
    void deleteTemplate(const QString& pattern);
    // The template chip's context menu ("Delete Template"), owned by the panel.
    QMenu* templateMenu(const QString& pattern);

    // Parts, for tests and the screens program.
    QVIconButton* closeButton() const { return m_close; }
    QList<RenameChip*> presetChips() const { return m_presetChips; }
    QList<RenameChip*> tokenChips() const { return m_tokenChips; }
    QList<RenameChip*> templateChips() const { return m_templateChips; }
    // The "＋" chip where it stands, or none.
    RenameChip* saveChip() const;
    QWidget* presetsRow() const { return m_presetsRow; }
    QWidget* savedRow() const { return m_savedRow; }
    QWidget* counterRow() const { return m_counterRow; }
    double counterOpacity() const;
    CaretTextField* patternField() const { return m_patternField; }
    QLineEdit* startField() const { return m_startField; }
    QAbstractButton* stepUpButton() const { return m_stepUp; }
    QAbstractButton* stepDownButton() const { return m_stepDown; }
    QList<QAbstractButton*> digitButtons() const { return m_digitButtons; }
    // The preview's texts, top to bottom: the hint, or each entry's two lines.
    QList<ElidedLine*> previewLines() const { return m_previewLines; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    RenameChip* makeSaveChip();
    QWidget* labelledRow(const QString& label, QWidget* content, bool fills);
    QWidget* buildCounter();
    void refresh();
    void rebuildSavedRow(const RenamePopoverPresenter::State& state);
    void refreshPreview();
    void refreshCounter(const RenamePopoverPresenter::State& state);
    void fitHeight();
    void setPattern(const QString& pattern);
    void updateOptions(const std::function<void(RenamePatternEngine::Options&)>& change);
    void commitStart();
    void followRenameEnabled();

    QPointer<ConversionViewModel> m_viewModel;
    std::function<void()> m_onClose;
    CaretFieldController m_caret;
    RenameTemplates m_templates;
    bool m_wasEnabled = false;
    std::optional<qint64> m_shownStart;
    QList<RenamePopoverPresenter::Chip> m_shownTemplates;
    std::optional<RenamePopoverPresenter::Preview> m_shownPreview;

    QVIconButton* m_close = nullptr;
    QList<RenameChip*> m_presetChips;
    RenameChip* m_presetSaveChip = nullptr;
    QWidget* m_presetsRow = nullptr;
    QWidget* m_savedRow = nullptr;
    QWidget* m_savedChips = nullptr;
    ChipFlowLayout* m_savedFlow = nullptr;
    QList<RenameChip*> m_templateChips;
    RenameChip* m_savedSaveChip = nullptr;
    CaretTextField* m_patternField = nullptr;
    QList<RenameChip*> m_tokenChips;
    QWidget* m_counterRow = nullptr;
    QWidget* m_counterContent = nullptr;
    QGraphicsOpacityEffect* m_counterFade = nullptr;
    QLineEdit* m_startField = nullptr;
    QAbstractButton* m_stepUp = nullptr;
    QAbstractButton* m_stepDown = nullptr;
    QList<QAbstractButton*> m_digitButtons;
    QVBoxLayout* m_previewStack = nullptr;
    QList<ElidedLine*> m_previewLines;
};
