#pragma once

#include <QString>

#include <optional>

// The recordings list's summary line and its no-match notice.
namespace RecordingsSummary {

struct Counts {
    qsizetype selected = 0;
    qsizetype recordings = 0;
    qint64 clips = 0;
    // Recordings left by the filter and the search.
    qsizetype visible = 0;
    QString searchText;
    qsizetype skipped = 0;
    qsizetype unreadable = 0;
};

// The search text with spaces and tabs trimmed; nothing when none is left.
std::optional<QString> activeSearch(const QString& searchText);
// "showing 2 of 5 · 3 of 5 selected · 12 clips on card · 1 skipped · 2 unreadable";
// the "showing" part only while a search is active. No singular forms.
QString subtitle(const Counts& counts);
// "No recordings match “text”" when an active search leaves nothing visible.
std::optional<QString> noMatchLine(qsizetype visible, const QString& searchText);

} // namespace RecordingsSummary
