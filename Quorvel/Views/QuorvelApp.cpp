/*
 * Builds the application's shell and keeps it in step with the stored choices. The constructor
 * creates the view model over the queue, the update controller and the main window, then fills the
 * window's menu bar from MenuModel's description. Every menu action sends its command through
 * run(), which forwards it to the view model, the preferences, the updater, the focused text field
 * or a ShellHooks function. refreshMenus() recomputes each action's enabled state and the
 * exclusive check marks whenever the preferences, the recording groups or the updater's
 * availability change. showMainWindow() applies the appearance and posts the launch hook a single
 * time.
 */
#include "Views/QuorvelApp.h"

#include "Queue/QueueManager.h"
#include "Views/Notifications.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDesktopServices>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>

using MenuModel::Command;

QuorvelApp::QuorvelApp(QueueManager& queue, AppPreferences& preferences, ShellHooks hooks,
                       QObject* parent)
    : QObject(parent), m_queue(queue), m_preferences(preferences), m_hooks(std::move(hooks)) {
    // The view model comes first because the main window is built over it; the folder chooser it
    // uses starts as the built-in m_chooser.
    m_viewModel = std::make_unique<ConversionViewModel>(m_queue);
    m_viewModel->setFolderChooser(&m_chooser);
    m_updater =
        std::make_unique<UpdaterController>(m_preferences, QCoreApplication::applicationVersion());
    m_window = std::make_unique<MainWindow>(
        *m_viewModel, m_hooks.regions.value_or(MainWindowRegions::standard()), m_hooks.showHelp);
    // Parenting the chooser to the window ties its dialogs to the main window.
    m_chooser.setParent(m_window.get());
    // Menus can only be built once the window, the view model and the updater exist, since the
    // final refreshMenus() call reads all three.
    buildMenus();

    connect(&m_preferences, &AppPreferences::appearanceChanged, this, [this] {
        Appearance::apply(m_preferences.appearance());
        refreshMenus();
    });
    connect(&m_preferences, &AppPreferences::iconPreferenceChanged, this, [this] {
        m_icons.setPreference(m_preferences.iconPreference());
        refreshMenus();
    });
    connect(m_viewModel.get(), &ConversionViewModel::groupsChanged, this,
            &QuorvelApp::refreshMenus);
    connect(m_updater.get(), &UpdaterController::canCheckForUpdatesChanged, this,
            &QuorvelApp::refreshMenus);
    connect(m_updater.get(), &UpdaterController::checkFinished, this,
            &QuorvelApp::showUpdateOutcome);
}

QuorvelApp::~QuorvelApp() = default;

void QuorvelApp::setFolderChooser(FolderChooser* chooser) {
    // Passing null goes back to the built-in chooser, so the view model always has one.
    m_viewModel->setFolderChooser(chooser ? chooser : &m_chooser);
}

// Gives an empty function for every command that has no hook slot. refreshMenus() turns it into
// the "has an action" part of the enable state, and run() calls it only when it is non-empty.
std::function<void()> QuorvelApp::hook(Command command) const {
    switch (command) {
    case Command::help:
        return m_hooks.showHelp;
    case Command::sendFeedback:
        return m_hooks.sendFeedback;
    case Command::leaveTip:
        return m_hooks.leaveTip;
    case Command::about:
        return m_hooks.about;
    case Command::watchFolders:
        return m_hooks.openWatchFolders;
    default:
        return {};
    }
}

void QuorvelApp::buildMenus() {
    QMenuBar* bar = m_window->menuBar();
    // Both groups are exclusive by default. The three icon commands share one group, so only one
    // can be checked; every other checkable item goes in the appearance group.
    auto* appearanceGroup = new QActionGroup(this);
    auto* iconGroup = new QActionGroup(this);
    for (const MenuModel::Menu& menu : MenuModel::menus()) {
        QMenu* submenu = bar->addMenu(menu.title);
        for (const MenuModel::Item& item : menu.items) {
            if (item.kind == MenuModel::Item::Kind::separator) {
                submenu->addSeparator();
                continue;
            }
            if (item.kind == MenuModel::Item::Kind::heading) {
                submenu->addSection(item.title);
                continue;
            }
            QAction* action = submenu->addAction(item.title);
            QList<QKeySequence> keys;
            for (const QString& key : item.shortcuts) {
                // PortableText parses shortcut strings in the platform-neutral "Ctrl+Shift+X"
                // form.
                keys.append(QKeySequence(key, QKeySequence::PortableText));
            }
            action->setShortcuts(keys);
            // Application-wide context lets the shortcuts fire from any window of the application,
            // not just the one holding the menu bar.
            action->setShortcutContext(Qt::ApplicationShortcut);
            if (item.checkable) {
                action->setCheckable(true);
                const bool icon = item.command == Command::iconAuto ||
                                  item.command == Command::iconLight ||
                                  item.command == Command::iconDark;
                (icon ? iconGroup : appearanceGroup)->addAction(action);
            }
            const Command command = item.command;
            connect(action, &QAction::triggered, this, [this, command] { run(command); });
            // Both tables are keyed by command, so a later item with the same command replaces the
            // earlier one in each.
            m_actions.insert(command, action);
            m_rules.insert(command, item.enabled);
        }
    }
    refreshMenus();
}

void QuorvelApp::refreshMenus() {
    for (auto it = m_actions.begin(); it != m_actions.end(); ++it) {
        // The state is built separately for each action because its third field depends on whether
        // that action's command has a hook.
        const MenuModel::State state{!m_viewModel->groups().isEmpty(),
                                     m_updater->canCheckForUpdates(), bool(hook(it.key()))};
        it.value()->setEnabled(MenuModel::isEnabled(m_rules.value(it.key()), state));
    }
    const AppearancePreference appearance = m_preferences.appearance();
    const IconPreference icon = m_preferences.iconPreference();
    // The check marks are set from the stored preferences, not from the actions' own toggling, so
    // a change made elsewhere also shows in the menu.
    m_actions.value(Command::appearanceAuto)
        ->setChecked(appearance == AppearancePreference::automatic);
    m_actions.value(Command::appearanceLight)
        ->setChecked(appearance == AppearancePreference::light);
    m_actions.value(Command::appearanceDark)->setChecked(appearance == AppearancePreference::dark);
    m_actions.value(Command::iconAuto)->setChecked(icon == IconPreference::automatic);
    m_actions.value(Command::iconLight)->setChecked(icon == IconPreference::light);
    m_actions.value(Command::iconDark)->setChecked(icon == IconPreference::dark);
}

void QuorvelApp::run(Command command) {
    // Editing commands go to the text field that has the focus.
    auto edit = [](const char* slot) {
        // Only a focused QLineEdit receives the edit; with any other widget focused, or none, the
        // command does nothing. The slot is invoked by name.
        if (auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget())) {
            QMetaObject::invokeMethod(field, slot);
        }
    };
    switch (command) {
    case Command::chooseSource:
        m_viewModel->chooseSourceFolder();
        break;
    case Command::chooseDestination:
        m_viewModel->chooseOutputFolder();
        break;
    case Command::quit:
        // The window is closed before the event loop is asked to quit.
        m_window->close();
        QApplication::quit();
        break;
    case Command::undo:
        edit("undo");
        break;
    case Command::redo:
        edit("redo");
        break;
    case Command::cut:
        edit("cut");
        break;
    case Command::copy:
        edit("copy");
        break;
    case Command::paste:
        edit("paste");
        break;
    case Command::selectAll:
        edit("selectAll");
        break;
    case Command::find:
        // With no recordings listed, Find does nothing.
        if (!m_viewModel->groups().isEmpty()) {
            NotificationCenter::instance().post(focusRecordingsSearchNotification);
        }
        break;
    case Command::appearanceAuto:
        m_preferences.setAppearance(AppearancePreference::automatic);
        break;
    case Command::appearanceLight:
        m_preferences.setAppearance(AppearancePreference::light);
        break;
    case Command::appearanceDark:
        m_preferences.setAppearance(AppearancePreference::dark);
        break;
    case Command::iconAuto:
        m_preferences.setIconPreference(IconPreference::automatic);
        break;
    case Command::iconLight:
        m_preferences.setIconPreference(IconPreference::light);
        break;
    case Command::iconDark:
        m_preferences.setIconPreference(IconPreference::dark);
        break;
    case Command::checkForUpdates:
        m_updater->checkForUpdates();
        break;
    case Command::help:
    case Command::sendFeedback:
    case Command::leaveTip:
    case Command::about:
    case Command::watchFolders:
        // The hook is checked again here even though its menu item is disabled without one, so a
        // shortcut or direct trigger never calls an empty function.
        if (const auto action = hook(command)) {
            action();
        }
        break;
    }
}

void QuorvelApp::showMainWindow() {
    Appearance::apply(m_preferences.appearance());
    m_icons.startObserving(m_preferences.iconPreference());
    m_window->show();
    m_window->raise();
    // m_launched makes the launch hook run at most once, however many times the window is shown
    // again.
    if (!m_launched && m_hooks.launch) {
        m_launched = true;
        // Queued, the hook runs from the event loop after the show and raise have been processed,
        // not inside this call.
        QMetaObject::invokeMethod(
            this, [launch = m_hooks.launch] { launch(); }, Qt::QueuedConnection);
    }
}

void QuorvelApp::showUpdateOutcome(const UpdaterController::Outcome& outcome) {
    // The box is modal and parented to the main window. A failed check gets the warning icon;
    // every other outcome gets the information icon.
    QMessageBox box(m_window.get());
    box.setWindowTitle(QStringLiteral("Check for Updates"));
    box.setText(outcome.message);
    box.setIcon(outcome.kind == UpdaterController::Outcome::Kind::failed
                    ? QMessageBox::Warning
                    : QMessageBox::Information);
    QPushButton* open = nullptr;
    // The download button exists only when the outcome carries a page URL, and the URL is opened
    // only after exec() returns with that button clicked.
    if (outcome.pageURL) {
        open = box.addButton(QStringLiteral("Open Download Page"), QMessageBox::AcceptRole);
    }
    box.addButton(QMessageBox::Close);
    box.exec();
    if (open && box.clickedButton() == open) {
        QDesktopServices::openUrl(*outcome.pageURL);
    }
}
