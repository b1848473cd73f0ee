/*
 * Builds the menu bar as plain data and decides whether an item is enabled. Small helpers fill in
 * each Item; menus lists the menus and their items, and isEnabled maps each rule to one flag of
 * State. Separators and headings carry Command::quit only because every Item holds a command, so
 * any code that acts on items has to check the kind first.
 */
#include "App/MenuModel.h"

namespace MenuModel {

namespace {

Item action(Command command, const QString& title, QStringList keys = {},
            EnabledRule rule = EnabledRule::always) {
    // Plain actions are not checkable; the first key text in keys is the primary shortcut.
    return Item{Item::Kind::action, command, title, std::move(keys), rule, false};
}
Item choice(Command command, const QString& title) {
    // Choices are checkable, take no shortcut and are always enabled.
    return Item{Item::Kind::action, command, title, {}, EnabledRule::always, true};
}
Item separator() {
    // checkable falls back to its default of false.
    return Item{Item::Kind::separator, Command::quit, {}, {}, EnabledRule::always};
}
Item heading(const QString& title) {
    return Item{Item::Kind::heading, Command::quit, title, {}, EnabledRule::always};
}

} // namespace

// A new list is built on each call. Help has Ctrl+? as its primary key and F1 as a second key.
QList<Menu> menus() {
    return {
        {QStringLiteral("File"),
         {action(Command::chooseSource, QStringLiteral("Choose Source Folder\u2026"),
                 {QStringLiteral("Ctrl+O")}),
          action(Command::chooseDestination, QStringLiteral("Choose Destination Folder\u2026")),
          separator(), action(Command::quit, QStringLiteral("Quit"), {QStringLiteral("Ctrl+Q")})}},
        {QStringLiteral("Edit"),
         {action(Command::undo, QStringLiteral("Undo"), {QStringLiteral("Ctrl+Z")}),
          action(Command::redo, QStringLiteral("Redo"), {QStringLiteral("Ctrl+Shift+Z")}),
          separator(), action(Command::cut, QStringLiteral("Cut"), {QStringLiteral("Ctrl+X")}),
          action(Command::copy, QStringLiteral("Copy"), {QStringLiteral("Ctrl+C")}),
          action(Command::paste, QStringLiteral("Paste"), {QStringLiteral("Ctrl+V")}),
          action(Command::selectAll, QStringLiteral("Select All"), {QStringLiteral("Ctrl+A")}),
          separator(),
          action(Command::find, QStringLiteral("Find"), {QStringLiteral("Ctrl+F")},
                 EnabledRule::whenRecordingsExist)}},
        {QStringLiteral("Watch Folder"),
         {action(Command::watchFolders, QStringLiteral("Watch Folders\u2026"), {},
                 EnabledRule::whenProvided)}},
        {QStringLiteral("Appearance"),
         {choice(Command::appearanceAuto, QStringLiteral("Match System")),
          choice(Command::appearanceLight, QStringLiteral("Light")),
          choice(Command::appearanceDark, QStringLiteral("Dark")), separator(),
          heading(QStringLiteral("App Icon")),
          choice(Command::iconAuto, QStringLiteral("Match System")),
          choice(Command::iconLight, QStringLiteral("Light")),
          choice(Command::iconDark, QStringLiteral("Dark"))}},
        {QStringLiteral("Help"),
         {action(Command::help, QStringLiteral("Quorvel Help"),
                 {QStringLiteral("Ctrl+?"), QStringLiteral("F1")}, EnabledRule::whenProvided),
          separator(),
          action(Command::sendFeedback, QStringLiteral("Send Feedback\u2026"), {},
                 EnabledRule::whenProvided),
          separator(),
          action(Command::leaveTip, QStringLiteral("Leave a Tip"), {}, EnabledRule::whenProvided),
          separator(),
          action(Command::about, QStringLiteral("About Quorvel"), {}, EnabledRule::whenProvided),
          action(Command::checkForUpdates, QStringLiteral("Check for Updates\u2026"), {},
                 EnabledRule::whenUpdaterCanCheck)}},
    };
}

// Each rule reads exactly one field of State, except always, which reads none.
bool isEnabled(EnabledRule rule, const State& state) {
    switch (rule) {
    case EnabledRule::always:
        return true;
    case EnabledRule::whenRecordingsExist:
        return state.hasRecordings;
    case EnabledRule::whenUpdaterCanCheck:
        return state.updaterCanCheck;
    case EnabledRule::whenProvided:
        return state.provided;
    }
    // Reached only for a value outside the enumeration.
    return false;
}

} // namespace MenuModel
