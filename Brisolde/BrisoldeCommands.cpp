/*
 * Builds the one Help command as a QAction and puts it into a menu bar's Help menu.
 * BrisoldeCommands fixes its title at construction. makeAction gives the action's trigger handler
 * its own copy of the content, so the action keeps working after the BrisoldeCommands object is
 * gone; makeHelpMenu relies on this when it builds from a temporary. install finds any current
 * Help menu through helpMenu, detaches it and appends a fresh one.
 */
#include "Brisolde/BrisoldeCommands.h"

#include "Brisolde/HelpWindowController.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

BrisoldeCommands::BrisoldeCommands(HelpContent content, std::optional<QString> appName)
    : m_content(std::move(content)), m_title(titleFor(m_content, appName)) {}

QString BrisoldeCommands::titleFor(const HelpContent& content,
                                   const std::optional<QString>& appName) {
    // Example: an app name of "Notes" gives "Notes Help"; no app name gives the content's window
    // title, which HelpContent::load sets to "Help" when the manifest names none.
    return appName ? *appName + QStringLiteral(" Help") : content.windowTitle();
}

QAction* BrisoldeCommands::makeAction(QObject* parent) const {
    // "&" would mark a mnemonic; the title is shown as it is.
    auto* action =
        new QAction(QString(m_title).replace(QLatin1Char('&'), QStringLiteral("&&")), parent);
    action->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Question), QKeySequence(Qt::Key_F1)});
    action->setShortcutContext(Qt::ApplicationShortcut);
    // NoRole keeps Qt from moving the action into another menu based on its text, as its default
    // role heuristic may do on macOS.
    action->setMenuRole(QAction::NoRole);
    // The content is copied into a local so the lambda captures it by value and not through this.
    const HelpContent content = m_content;
    // The action is the context object, so the connection ends when the action is deleted.
    QObject::connect(action, &QAction::triggered, action,
                     [content] { HelpWindowController::showHelp(content); });
    return action;
}

QMenu* AppKitBrisolde::makeHelpMenu(const HelpContent& content,
                                    const std::optional<QString>& appName, QWidget* parent) {
    auto* menu = new QMenu(QStringLiteral("&Help"), parent);
    // The temporary BrisoldeCommands dies at the end of this line; the action already holds its
    // own copy of the content.
    menu->addAction(BrisoldeCommands(content, appName).makeAction(menu));
    return menu;
}

QMenu* AppKitBrisolde::helpMenu(const QMenuBar* menuBar) {
    if (!menuBar) {
        return nullptr;
    }
    for (QAction* action : menuBar->actions()) {
        QMenu* menu = action->menu();
        // Ampersands are removed before comparing, so "&Help" from makeHelpMenu matches "Help".
        // The comparison is case-sensitive.
        if (menu && QString(menu->title()).remove(QLatin1Char('&')) == QLatin1String("Help")) {
            return menu;
        }
    }
    return nullptr;
}

void AppKitBrisolde::install(QMenuBar* menuBar, const HelpContent& content,
                             const std::optional<QString>& appName) {
    if (!menuBar) {
        return;
    }
    if (QMenu* current = helpMenu(menuBar)) {
        menuBar->removeAction(current->menuAction());
        // The bar owned it; a menu the caller owns stays the caller's.
        if (current->parent() == menuBar) {
            // Deletion is deferred to the event loop, so a menu that is still handling an event is
            // not destroyed underneath it.
            current->deleteLater();
        }
    }
    // The bar is the new menu's parent, so a later install finds it owned by the bar and deletes
    // it.
    menuBar->addMenu(makeHelpMenu(content, appName, menuBar));
}
