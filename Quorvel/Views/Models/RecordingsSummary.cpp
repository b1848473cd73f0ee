/*
 * Builds the recordings list's summary line from a Counts snapshot and decides when the no-match
 * notice shows. Both go through activeSearch, so the "showing" prefix and the notice agree on
 * whether a search is active.
 */
#include "Views/Models/RecordingsSummary.h"

#include "App/ConversionViewModel.h"

namespace RecordingsSummary {
// The list's search: the same trimmed text the view model filters by.
std::optional<QString> activeSearch(const QString& searchText) {
    return nonEmptyTrimmed(searchText);
}

QString subtitle(const Counts& counts) {
    QString line = QStringLiteral("%1 of %2 selected · %3 clips on card")
                       .arg(counts.selected)
                       .arg(counts.recordings)
                       .arg(counts.clips);
    // Prepended so the search's share reads first, ahead of the selection and clip counts.
    if (activeSearch(counts.searchText)) {
        line.prepend(
            QStringLiteral("showing %1 of %2 · ").arg(counts.visible).arg(counts.recordings));
    }
    // Skipped and unreadable counts are appended only when nonzero, in that fixed order, so zero
    // counts leave no trailing separator.
    if (counts.skipped > 0) {
        line += QStringLiteral(" · %1 skipped").arg(counts.skipped);
    }
    if (counts.unreadable > 0) {
        line += QStringLiteral(" · %1 unreadable").arg(counts.unreadable);
    }
    return line;
}

std::optional<QString> noMatchLine(qsizetype visible, const QString& searchText) {
    const std::optional<QString> search = activeSearch(searchText);
    if (visible > 0 || !search) {
        return std::nullopt;
    }
    // Quotes the value activeSearch returned rather than the raw text.
    return QStringLiteral("No recordings match “") + *search + QStringLiteral("”");
}

} // namespace RecordingsSummary
