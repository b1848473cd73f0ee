#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QTimeZone>

#include <optional>

// Turns a rename pattern into the stem of one joined output, and makes a stem
// unique against names already taken. Never adds an extension, never looks
// at the file system.
namespace RenamePatternEngine {

struct Options {
    QString pattern;
    qint64 start = 1;  // counter value of the first recording of a batch
    qint64 digits = 3; // minimum width of the counter

    bool operator==(const Options&) const = default;
};

// Names compared without regard to letter case: Clip, clip and CLIP are one.
class TakenNames {
public:
    TakenNames() = default;
    void insert(const QString& name) { m_folded.insert(name.toCaseFolded()); }
    bool contains(const QString& name) const { return m_folded.contains(name.toCaseFolded()); }
    qsizetype size() const { return m_folded.size(); }

private:
    QSet<QString> m_folded;
};

// "{name}", "{date}", "{time}" and "{###}" replaced in that order, illegal
// characters made "-", trimmed, leading dots dropped; the name itself when
// nothing is left.
QString render(const QString& name, const std::optional<QDateTime>& date, const Options& options,
               qint64 index, const QTimeZone& calendar);
// The stem, or the first of stem_2, stem_3, ... not taken.
QString uniqueName(const QString& stem, const TakenNames& taken);
bool isTaken(const QString& name, const TakenNames& taken);
// "2024-03-05" and "14.07.09" in the calendar's time zone.
QString dateString(const QDateTime& date, const QTimeZone& calendar);
QString timeString(const QDateTime& date, const QTimeZone& calendar);

// A name typed or rendered for a file in the output folder, made safe to use
// as one: the nine characters a file name must not hold become "-", control
// characters go, the ends are trimmed and leading dots dropped (so the file
// neither hides nor climbs out of its folder). Empty when nothing is left.
QString cleanedStem(const QString& text);

} // namespace RenamePatternEngine
