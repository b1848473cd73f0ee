/*
 * Builds the output bar's texts and switch bindings as plain functions with no state of their own.
 * The titles take counts and the explanation takes the chosen folder. Each switch list pairs a
 * label with a pointer to a Boolean member of ConversionSettings, which withSwitch writes through.
 */
#include "Views/Models/OutputBarPresenter.h"

#include <QDir>
#include <QFileInfo>

namespace OutputBarPresenter {

QString addButtonTitle(qsizetype selectedCount) {
    // A negative count is treated like zero.
    if (selectedCount <= 0) {
        return QStringLiteral("Add to Queue");
    }
    return QStringLiteral("Add %1 to Queue").arg(selectedCount);
}

QString applyFolderTitle(qsizetype pendingCount) {
    return QStringLiteral("Apply new output folder to %1 pending job%2?")
        .arg(pendingCount)
        .arg(pendingCount == 1 ? QString() : QStringLiteral("s"));
}

std::optional<QString> applyFolderExplanation(const std::optional<QString>& outputFolder) {
    if (!outputFolder) {
        return std::nullopt;
    }
    // A trailing slash must not leave the name empty; the root has no other name.
    const QString clean = QDir::cleanPath(*outputFolder);
    // For "/Media/Out/", cleanPath drops the slash and the name is "Out". For "/", the name is
    // empty, so the cleaned "/" is used instead.
    QString name = QFileInfo(clean).fileName();
    if (name.isEmpty()) {
        name = clean;
    }
    return QStringLiteral("Queued jobs keep the folder they were added with. Apply moves the "
                          "pending ones to \u201C%1\u201D. Started and finished jobs are never "
                          "changed.")
        .arg(name);
}

QList<SettingSwitch> barSwitches() {
    return {
        {QStringLiteral("Fix recording date"), &ConversionSettings::fixCreationDate},
        {QStringLiteral("Timecode from recording time"), &ConversionSettings::preserveTimecode},
        {QStringLiteral("Stitch telemetry"), &ConversionSettings::stitchSRT},
    };
}

QList<SettingSwitch> moreOptionSwitches() {
    return {
        {QStringLiteral("Use source folder name"), &ConversionSettings::useFolderNameAsFilename},
        {QStringLiteral("Re-encode if segments mismatch"), &ConversionSettings::reEncodeOnMismatch},
        {QStringLiteral("Delete originals after verify"),
         &ConversionSettings::deleteOriginalsAfterVerify},
    };
}

// Works on a copy and returns it. A switch with a null field returns the settings unchanged.
ConversionSettings withSwitch(ConversionSettings settings, const SettingSwitch& option, bool on) {
    if (option.field) {
        settings.*option.field = on;
    }
    return settings;
}

} // namespace OutputBarPresenter
