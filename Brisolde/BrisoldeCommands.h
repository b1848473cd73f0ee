#pragma once

#include "Brisolde/HelpContent.h"

#include <QString>

#include <optional>

class QAction;
class QMenu;
class QMenuBar;
class QObject;
class QWidget;

// The Help menu's one command, "<app name> Help" (Ctrl+? and F1), which
// registers its content and shows the Help window.
class BrisoldeCommands {
public:
    BrisoldeCommands(HelpContent content, std::optional<QString> appName);

    // The app name followed by " Help" when one is given (even an empty one),
    // else the content's window title.
    static QString titleFor(const HelpContent& content, const std::optional<QString>& appName);
    const QString& title() const { return m_title; }
    const HelpContent& content() const { return m_content; }

    // A new action owned by the parent; it works from any window of the application.
    QAction* makeAction(QObject* parent) const;

private:
    HelpContent m_content;
    QString m_title;
};

// The same command as a Help menu of a menu bar.
namespace AppKitBrisolde {
// A new menu titled "Help" holding the command; the menu owns the action.
QMenu* makeHelpMenu(const HelpContent& content, const std::optional<QString>& appName,
                    QWidget* parent = nullptr);
// Removes the bar's current Help menu, if it has one, and appends a new one
// as its last menu. A null bar is left alone.
void install(QMenuBar* menuBar, const HelpContent& content, const std::optional<QString>& appName);
// The bar's current Help menu: the first whose title reads "Help".
QMenu* helpMenu(const QMenuBar* menuBar);
} // namespace AppKitBrisolde
