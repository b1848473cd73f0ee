/*
 * Builds the contents of the two popovers the output bar opens: the more-options panel and the
 * prompt that asks whether pending jobs should follow a new output folder. Each more-options
 * control writes straight to the view model. It copies the current settings, changes one field and
 * sets them back. The settingsChanged signal then calls refresh, which redraws every control from
 * the model, so the popover keeps no settings of its own. The folder prompt recomputes its title
 * and explanation whenever the queue's jobs or the output folder change, then refits the popover,
 * because its wrapped text can change its height.
 */
#include "Views/OutputBar.h"

#include "Queue/QueueManager.h"
#include "Views/Models/OutputBarPresenter.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace ControlDrawing;
namespace Presenter = OutputBarPresenter;

namespace {

// Both popovers: 300 wide, 16 inside on every side, 12 between items.
QVBoxLayout* popoverColumn(QWidget* content) {
    // The width is fixed, so longer wrapped text makes the popover taller rather than wider; refit
    // then only has a new height to place.
    content->setFixedWidth(300);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    return column;
}

// Wrapping text in a palette role. Always plain: folder names are the user's.
class RoleLabel : public QLabel {
public:
    RoleLabel(Palette::Role role, const QFont& font, QWidget* parent)
        : QLabel(parent), m_role(role) {
        // Plain text means a folder name that looks like markup is shown literally instead of
        // being rendered.
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setFont(font);
        applyColor();
    }

protected:
    // A palette change, such as a switch between light and dark appearance, makes the label
    // resolve its role colour again, so the text keeps the right contrast.
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::PaletteChange) {
            applyColor();
        }
        QLabel::changeEvent(event);
    }

private:
    void applyColor() {
        const QColor color = Palette::color(m_role, palette());
        // setPalette itself sends a PaletteChange event back into changeEvent; the comparison
        // makes that second pass find the colour already set and stop there.
        if (palette().color(QPalette::WindowText) != color) {
            QPalette colours = palette();
            colours.setColor(QPalette::WindowText, color);
            setPalette(colours);
        }
    }
    Palette::Role m_role;
};

} // namespace

// --- MoreOptionsPopover -------------------------------------------------------------

MoreOptionsPopover::MoreOptionsPopover(ConversionViewModel& viewModel, QWidget* anchor)
    : PopoverFrame(anchor), m_viewModel(viewModel) {
    QVBoxLayout* column = popoverColumn(content());
    auto* title =
        new RoleLabel(Palette::Role::textSecondary, systemFont(12, QFont::Bold), content());
    title->setText(Presenter::moreOptionsTitle);
    column->addWidget(title);

    auto* containerRow = new QHBoxLayout;
    containerRow->setSpacing(8);
    containerRow->addWidget(
        new QVText(Presenter::containerLabel, Palette::Role::textSecondary, systemFont(12)));
    QList<QVSegGroup::Action> segments;
    for (const ConversionSettings::OutputContainer container :
         ConversionSettings::allContainers()) {
        // The container is captured by value, so each segment writes its own choice; copying the
        // whole settings first keeps every other field as it was.
        segments.append({ConversionSettings::containerText(container), [this, container] {
                             ConversionSettings settings = m_viewModel.settings();
                             settings.outputContainer = container;
                             m_viewModel.setSettings(settings);
                         }});
    }
    m_container = new QVSegGroup(segments, content());
    containerRow->addWidget(m_container);
    containerRow->addStretch(1);
    column->addLayout(containerRow);

    auto* filenameRow = new QHBoxLayout;
    auto* filenameLabel =
        new QVText(Presenter::filenameLabel, Palette::Role::textSecondary, systemFont(12));
    filenameLabel->setFixedWidth(64);
    filenameRow->addWidget(filenameLabel);
    m_filename = new QLineEdit(content());
    m_filename->setFont(systemFont(12));
    m_filename->setPlaceholderText(Presenter::filenamePlaceholder);
    filenameRow->addWidget(m_filename, 1);
    column->addLayout(filenameRow);
    // textEdited fires only for the user's typing, not for setText, so the write-back in refresh
    // does not loop back into the model.
    connect(m_filename, &QLineEdit::textEdited, this, [this](const QString& text) {
        ConversionSettings settings = m_viewModel.settings();
        settings.outputFilename = text;
        m_viewModel.setSettings(settings);
    });

    for (const Presenter::SettingSwitch& option : Presenter::moreOptionSwitches()) {
        auto* toggle = new OptionSwitch(option.label, content(), true);
        // The option is captured by value; withSwitch returns a copy of the current settings with
        // that switch's field set to the new value.
        connect(toggle, &OptionSwitch::toggled, this, [this, option](bool on) {
            m_viewModel.setSettings(Presenter::withSwitch(m_viewModel.settings(), option, on));
        });
        column->addWidget(toggle);
        m_switches.append(toggle);
    }
    // Any settings change, from this popover or elsewhere, redraws all of its controls.
    connect(&m_viewModel, &ConversionViewModel::settingsChanged, this,
            &MoreOptionsPopover::refresh);
    // Fills the controls once so the popover opens already showing the model's values.
    refresh();
}

void MoreOptionsPopover::refresh() {
    const ConversionSettings& settings = m_viewModel.settings();
    m_container->setActiveLabel(ConversionSettings::containerText(settings.outputContainer));
    // Only a change from elsewhere is written back, so typing keeps its caret.
    if (m_filename->text() != settings.outputFilename) {
        m_filename->setText(settings.outputFilename);
    }
    // This relies on m_switches having been built from the same moreOptionSwitches list, in the
    // same order and with the same count. Each entry's field is a pointer to a member of the
    // settings. setOn does not emit toggled, so showing a value never writes it back.
    const QList<Presenter::SettingSwitch> options = Presenter::moreOptionSwitches();
    for (qsizetype i = 0; i < options.size(); ++i) {
        m_switches.at(i)->setOn(settings.*options.at(i).field);
    }
}

// --- ApplyFolderPopover ---------------------------------------------------------------

ApplyFolderPopover::ApplyFolderPopover(ConversionViewModel& viewModel, QWidget* anchor)
    : PopoverFrame(anchor), m_viewModel(viewModel) {
    QVBoxLayout* column = popoverColumn(content());
    m_title = new RoleLabel(Palette::Role::textSecondary, systemFont(12, QFont::Bold), content());
    m_explanation = new RoleLabel(Palette::Role::textTertiary, systemFont(11), content());
    column->addWidget(m_title);
    column->addWidget(m_explanation);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_keep = new QVButton(Presenter::keepTitle, QVButton::Kind::ghost, false, content());
    m_apply = new QVButton(Presenter::applyTitle, QVButton::Kind::primary, false, content());
    buttons->addWidget(m_keep);
    buttons->addWidget(m_apply);
    column->addLayout(buttons);

    // Keep only dismisses the prompt in the view model; the popover itself does not change any
    // job.
    connect(m_keep, &QAbstractButton::clicked, &m_viewModel,
            &ConversionViewModel::dismissApplyFolderPrompt);
    connect(m_apply, &QAbstractButton::clicked, &m_viewModel,
            &ConversionViewModel::applyOutputFolderToQueue);
    // The title counts pending jobs, so it is redrawn whenever the queue's jobs change while the
    // prompt is open.
    connect(&m_viewModel.queue(), &QueueManager::jobsChanged, this, &ApplyFolderPopover::refresh);
    connect(&m_viewModel, &ConversionViewModel::outputFolderChanged, this,
            &ApplyFolderPopover::refresh);
    refresh();
}

void ApplyFolderPopover::refresh() {
    m_title->setText(Presenter::applyFolderTitle(m_viewModel.queue().pendingJobCount()));
    // With no explanation for the folder, the label is emptied and hidden, so it takes no room in
    // the column.
    const std::optional<QString> explanation =
        Presenter::applyFolderExplanation(m_viewModel.outputFolder());
    m_explanation->setText(explanation.value_or(QString()));
    m_explanation->setVisible(explanation.has_value());
    // The text may now wrap to a different number of lines; refit places the resized popover at
    // the anchor again.
    refit();
}
