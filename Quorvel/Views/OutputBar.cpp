/*
 * Builds the bar under the recordings: an output-folder well, one OptionSwitch for each presenter
 * bar switch followed by the rename switch, a gear for more options, and the add-to-queue button.
 * User actions go straight to the view model. Its change signals all lead to refresh, which
 * rewrites every control from the view model. Rename and the apply-folder prompt also drive
 * popovers. followRename opens or closes the rename options when the rename flag really flips, and
 * followApplyFolderPrompt shows the prompt only while the bar is visible.
 */
#include "Views/OutputBar.h"

#include "Views/Models/OutputBarPresenter.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QTimer>

using namespace ControlDrawing;
namespace Presenter = OutputBarPresenter;

// --- OptionSwitch ------------------------------------------------------------------

OptionSwitch::OptionSwitch(const QString& label, QWidget* parent, bool spread) : QWidget(parent) {
    m_label = new QVText(label, Palette::Role::textSecondary, systemFont(12), this);
    m_label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_switch = new QVSwitch(this);
    m_switch->setAccessibleName(label);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(m_label);
    // With spread, the stretch pushes the switch to the right edge and the widget expands.
    // Otherwise the label and switch sit together at a fixed size.
    if (spread) {
        row->addStretch(1);
    }
    row->addWidget(m_switch);
    setSizePolicy(spread ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    // setOn blocks the switch's signals, so only user toggles reach toggled.
    connect(m_switch, &QAbstractButton::toggled, this, &OptionSwitch::toggled);
}

bool OptionSwitch::isOn() const {
    return m_switch->isChecked();
}

void OptionSwitch::setOn(bool on) {
    // Without the blocker, refresh would feed each value back through toggled into the view
    // model's setters.
    const QSignalBlocker quiet(m_switch);
    m_switch->setChecked(on);
    m_switch->update();
}

void OptionSwitch::mousePressEvent(QMouseEvent* event) {
    // A left click on the label or the spacing toggles the switch through click(), which emits
    // toggled as a real press would. Clicks on the switch itself reach the switch directly.
    if (event->button() == Qt::LeftButton && !m_switch->geometry().contains(event->pos())) {
        m_switch->click();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

// --- OutputBar -----------------------------------------------------------------------

OutputBar::OutputBar(ConversionViewModel& viewModel, QWidget* parent)
    : QWidget(parent), m_viewModel(viewModel), m_renameShown(viewModel.renameEnabled()) {
    m_outputGroup = new QWidget(this);
    auto* group = new QHBoxLayout(m_outputGroup);
    group->setContentsMargins(0, 0, 0, 0);
    group->setSpacing(8);
    auto* label = new QVText(Presenter::outputLabel, Palette::Role::textTertiary,
                             systemFont(12, QFont::DemiBold), m_outputGroup);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_well = new QVPathWell(Symbols::Symbol::folder, Presenter::outputPlaceholder, 26, 230,
                            m_outputGroup);
    m_well->setObjectName(QStringLiteral("outputFolder"));
    group->addWidget(label);
    group->addWidget(m_well, 1);
    m_outputGroup->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(16);
    row->addWidget(m_outputGroup, 0);
    row->addStretch(1);

    for (const Presenter::SettingSwitch& option : Presenter::barSwitches()) {
        auto* toggle = new OptionSwitch(option.label, this);
        // The option is captured by value, so a toggle rebuilds the view model's current settings
        // with only that one field changed.
        connect(toggle, &OptionSwitch::toggled, this, [this, option](bool on) {
            m_viewModel.setSettings(Presenter::withSwitch(m_viewModel.settings(), option, on));
        });
        // refresh matches switches to barSwitches by index, so the bar switches must come first,
        // in presenter order, with rename appended after them.
        m_switches.append(toggle);
        row->addWidget(toggle);
    }
    auto* rename = new OptionSwitch(Presenter::renameLabel, this);
    connect(rename, &OptionSwitch::toggled, &m_viewModel, &ConversionViewModel::setRenameEnabled);
    m_switches.append(rename);
    row->addWidget(rename);

    m_gear = new QVIconButton(Symbols::Symbol::gearshape, this);
    m_gear->setToolTip(Presenter::moreOptionsHelp);
    m_gear->setAccessibleName(Presenter::moreOptionsHelp);
    row->addWidget(m_gear);
    // The title starts for zero selected; the refresh at the end of the constructor sets the real
    // count.
    m_add = new QVButton(Presenter::addButtonTitle(0), QVButton::Kind::primary, false, this);
    m_add->setObjectName(QStringLiteral("addToQueue"));
    row->addWidget(m_add);

    connect(m_well, &QVPathWell::choose, &m_viewModel, &ConversionViewModel::chooseOutputFolder);
    connect(m_gear, &QAbstractButton::clicked, this, &OutputBar::toggleMoreOptions);
    connect(m_add, &QAbstractButton::clicked, &m_viewModel,
            &ConversionViewModel::addSelectedToQueue);
    // Each of these signals can change the folder, a switch, or the add button's title or enabled
    // state, so all of them rerun the full refresh.
    for (auto signal :
         {&ConversionViewModel::outputFolderChanged, &ConversionViewModel::settingsChanged,
          &ConversionViewModel::renameChanged, &ConversionViewModel::selectionChanged,
          &ConversionViewModel::groupsChanged, &ConversionViewModel::isScanningChanged}) {
        connect(&m_viewModel, signal, this, &OutputBar::refresh);
    }
    // renameChanged is connected twice: refresh updates the switch, and followRename handles the
    // popover.
    connect(&m_viewModel, &ConversionViewModel::renameChanged, this, &OutputBar::followRename);
    connect(&m_viewModel, &ConversionViewModel::showApplyFolderPromptChanged, this,
            &OutputBar::followApplyFolderPrompt);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Syncs every control before the first change signal arrives.
    refresh();
}

MoreOptionsPopover* OutputBar::moreOptionsPopover() const {
    // A popover that still exists but is hidden counts as none, so toggleMoreOptions creates a
    // fresh one.
    return m_moreOptions && m_moreOptions->isVisible() ? m_moreOptions.data() : nullptr;
}

ApplyFolderPopover* OutputBar::applyFolderPopover() const {
    return m_applyFolder && m_applyFolder->isVisible() ? m_applyFolder.data() : nullptr;
}

void OutputBar::refresh() {
    m_well->setPath(m_viewModel.outputFolder());
    const ConversionSettings& settings = m_viewModel.settings();
    const QList<Presenter::SettingSwitch> options = Presenter::barSwitches();
    for (qsizetype i = 0; i < options.size(); ++i) {
        // Each option's member pointer reads its own bool from the settings.
        m_switches.at(i)->setOn(settings.*options.at(i).field);
    }
    renameSwitch()->setOn(m_viewModel.renameEnabled());
    m_add->setText(Presenter::addButtonTitle(m_viewModel.selectedGroupIDs().size()));
    m_add->setEnabled(m_viewModel.canAddToQueue());
}

void OutputBar::followRename() {
    const bool enabled = m_viewModel.renameEnabled();
    // m_renameShown starts from the view model in the constructor, so only a real flip of the flag
    // opens or closes anything.
    if (enabled == m_renameShown) {
        return; // the options changed, not the switch
    }
    m_renameShown = enabled;
    if (enabled) {
        // The rename switch is passed along as the anchor for the rename options.
        emit renameOptionsRequested(renameSwitch());
    } else if (m_renamePopover) {
        m_renamePopover->close();
    }
}

void OutputBar::adoptRenamePopover(QWidget* popover) {
    // Only one rename popover is tracked. Adopting a different one closes the previous one, and
    // adopting the same one again does nothing.
    if (m_renamePopover && m_renamePopover != popover) {
        m_renamePopover->close();
    }
    m_renamePopover = popover;
}

void OutputBar::toggleMoreOptions() {
    // A visible popover closes on a gear click. Otherwise a new one is anchored to the gear.
    if (moreOptionsPopover()) {
        m_moreOptions->close();
        return;
    }
    m_moreOptions = new MoreOptionsPopover(m_viewModel, m_gear);
    m_moreOptions->popUp(PopoverFrame::Edge::bottom);
}

void OutputBar::followApplyFolderPrompt() {
    // When the view model withdraws the prompt, any open prompt popover is closed.
    if (!m_viewModel.showApplyFolderPrompt()) {
        if (m_applyFolder) {
            m_applyFolder->close();
        }
        return;
    }
    // A prompt raised while the window is hidden waits until it shows.
    if (applyFolderPopover() || !isVisible()) {
        return;
    }
    // The prompt is anchored under the output group, next to the folder it concerns.
    m_applyFolder = new ApplyFolderPopover(m_viewModel, m_outputGroup);
    // Dismissed in any way, the prompt is answered as by Keep.
    connect(m_applyFolder, &PopoverFrame::closed, &m_viewModel,
            &ConversionViewModel::dismissApplyFolderPrompt);
    m_applyFolder->popUp(PopoverFrame::Edge::bottom);
}

void OutputBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // This picks up a prompt that followApplyFolderPrompt skipped while the bar was hidden.
    if (m_viewModel.showApplyFolderPrompt()) {
        // After the window has its place on the screen.
        QTimer::singleShot(0, this, &OutputBar::followApplyFolderPrompt);
    }
}

void OutputBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The bar is filled with the surface colour, with a one-pixel hairline along the top and
    // bottom edges.
    painter.fillRect(rect(), Palette::surface(palette()));
    const QColor hairline = Palette::overlaySubtle(palette());
    painter.fillRect(QRect(0, 0, width(), 1), hairline);
    painter.fillRect(QRect(0, height() - 1, width(), 1), hairline);
}
