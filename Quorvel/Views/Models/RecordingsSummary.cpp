#include "Views/Models/RecordingsSummary.h"

namespace RecordingsSummary {
namespace {

bool isSpaceOrTab(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

} // namespace

std::optional<QString> activeSearch(const QString& searchText) {
    qsizetype start = 0;
    qsizetype end = searchText.size();
    while (start < end && isSpaceOrTab(searchText.at(start))) {
        ++start;
    }
    while (end > start && isSpaceOrTab(searchText.at(end - 1))) {
        --end;
    }
    if (start == end) {
        return std::nullopt;
    }
    return searchText.mid(start, end - start);
}

QString subtitle(const Counts& counts) {
    QString line = QStringLiteral("%1 of %2 selected · %3 clips on card")
                       .arg(counts.selected)
                       .arg(counts.recordings)
                       .arg(counts.clips);
    if (activeSearch(counts.searchText)) {
        line.prepend(
            QStringLiteral("showing %1 of %2 · ").arg(counts.visible).arg(counts.recordings));
    }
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
    return QStringLiteral("No recordings match “") + *search + QStringLiteral("”");
}

} // namespace RecordingsSummary
