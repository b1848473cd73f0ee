#pragma once

#include "Views/Models/Palette.h"
#include "Watch/WatchFolderCoordinator.h"

#include <QColor>
#include <QString>

// The capsule in a watched folder's row that says what its watcher is doing.
// A folder that is switched off always reads "OFF", whatever status the
// manager still holds for it; one with no published status reads as idle.
namespace WatchStatusPill {

QString label(const WatchFolderCoordinator::Status& status, bool enabled);
// One colour for the dot, the text, the fill (at 12 %) and the border (at 28 %).
Palette::Role tint(const WatchFolderCoordinator::Status& status, bool enabled);

constexpr double fillOpacity = 0.12;
constexpr double borderOpacity = 0.28;

} // namespace WatchStatusPill
