#pragma once

#include <QList>
#include <QString>

// The menu bar as data: titles, keys and when each item is enabled. The
// window builds its menus from it; tests read it without any widget.
namespace MenuModel {

enum class Command {
    chooseSource,
    chooseDestination,
    quit,
    undo,
    redo,
    cut,
    copy,
    paste,
    selectAll,
    find,
    watchFolders,
    appearanceAuto,
    appearanceLight,
    appearanceDark,
    iconAuto,
    iconLight,
    iconDark,
    help,
    sendFeedback,
    leaveTip,
    about,
    checkForUpdates,
};

enum class EnabledRule {
    always,
    whenRecordingsExist, // the view model has recordings
    whenUpdaterCanCheck, // the update controller can check
    whenProvided,        // a later part supplies the action
};

struct Item {
    enum class Kind { action, separator, heading };
    Kind kind = Kind::action;
    Command command = Command::quit;
    QString title;
    QStringList shortcuts; // portable key texts, first is the primary
    EnabledRule enabled = EnabledRule::always;
    bool checkable = false; // one of a group of choices

    bool operator==(const Item&) const = default;
};

struct Menu {
    QString title;
    QList<Item> items;
};

// What the rules read.
struct State {
    bool hasRecordings = false;
    bool updaterCanCheck = false;
    bool provided = false; // whether the item's action exists
};

QList<Menu> menus();
bool isEnabled(EnabledRule rule, const State& state);

} // namespace MenuModel
