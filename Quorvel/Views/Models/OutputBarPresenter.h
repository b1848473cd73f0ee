#pragma once

#include "Core/ConversionSettings.h"

#include <QList>
#include <QString>

#include <optional>

// What the output bar and its two option popovers say and which setting each
// switch writes, kept apart from the widgets so that every text and binding
// can be checked without a window.
namespace OutputBarPresenter {

// "Add to Queue" with nothing selected, else "Add 3 to Queue" (no singular:
// "Add 1 to Queue"). The count is the selection's own, queued or not.
QString addButtonTitle(qsizetype selectedCount);

// "Apply new output folder to 3 pending jobs?"; "job" only for exactly one.
QString applyFolderTitle(qsizetype pendingCount);

// Names only the chosen folder's own name, between typographic quotes;
// nothing without an output folder.
std::optional<QString> applyFolderExplanation(const std::optional<QString>& outputFolder);

// A labelled switch bound to one Boolean of the job settings.
struct SettingSwitch {
    QString label;
    bool ConversionSettings::*field = nullptr;
};

// The bar's three setting switches, left to right.
QList<SettingSwitch> barSwitches();
// The more output options popover's switches, top to bottom.
QList<SettingSwitch> moreOptionSwitches();

// The settings with that one switch set.
ConversionSettings withSwitch(ConversionSettings settings, const SettingSwitch& option, bool on);

inline const QString outputLabel = QStringLiteral("Output");
inline const QString outputPlaceholder = QStringLiteral("No destination");
inline const QString renameLabel = QStringLiteral("Rename files");
inline const QString moreOptionsHelp = QStringLiteral("More output options");
inline const QString moreOptionsTitle = QStringLiteral("More Output Options");
inline const QString containerLabel = QStringLiteral("Container");
inline const QString filenameLabel = QStringLiteral("Filename");
inline const QString filenamePlaceholder = QStringLiteral("From clip name");
inline const QString keepTitle = QStringLiteral("Keep");
inline const QString applyTitle = QStringLiteral("Apply");

} // namespace OutputBarPresenter
