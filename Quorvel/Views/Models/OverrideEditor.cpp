/*
 * Holds a timecode override being edited and the rate it is checked against. sync loads the job's
 * stored text and the source rate, and setComponents follows typing. canSet checks the components
 * by formatting them and asking TimecodeFormatter. apply marks the override active and returns the
 * text to store, and revert clears both. The rate table is a function-local static, built on first
 * use and shared by every lookup.
 */
#include "Views/Models/OverrideEditor.h"

#include "Core/TimecodeFormatter.h"

#include <cmath>

const QList<OverrideEditor::Rate>& OverrideEditor::rates() {
    // The fractional entries use the exact n/1001 value. Each drop-frame entry shares its rate
    // with the non-drop entry and differs only in the flag.
    static const QList<Rate> table = {
        {QStringLiteral("23.976"), 24000.0 / 1001.0, false},
        {QStringLiteral("24"), 24, false},
        {QStringLiteral("25"), 25, false},
        {QStringLiteral("29.97"), 30000.0 / 1001.0, false},
        {QStringLiteral("29.97d"), 30000.0 / 1001.0, true},
        {QStringLiteral("30"), 30, false},
        {QStringLiteral("47.952"), 48000.0 / 1001.0, false},
        {QStringLiteral("48"), 48, false},
        {QStringLiteral("50"), 50, false},
        {QStringLiteral("59.94"), 60000.0 / 1001.0, false},
        {QStringLiteral("59.94d"), 60000.0 / 1001.0, true},
        {QStringLiteral("60"), 60, false},
        {QStringLiteral("100"), 100, false},
        {QStringLiteral("119.88"), 120000.0 / 1001.0, false},
        {QStringLiteral("119.88d"), 120000.0 / 1001.0, true},
        {QStringLiteral("120"), 120, false},
    };
    return table;
}

std::optional<OverrideEditor::Rate> OverrideEditor::rate(const QString& name) {
    // A linear search on the exact name; the table's names are all distinct.
    for (const Rate& candidate : rates()) {
        if (candidate.name == name) {
            return candidate;
        }
    }
    return std::nullopt;
}

OverrideEditor::Rate OverrideEditor::editorRate(std::optional<double> sourceFrameRate) {
    // No disclosure counts as 30, which finds the table's "30".
    const double fps = sourceFrameRate.value_or(30.0);
    // Rounded to a whole number: three significant digits would name 59.94
    // "59.9", which is no rate, and count a 60 fps source in 25.
    if (std::isfinite(fps) && fps > 0 && fps < 1000) {
        if (const auto whole = rate(QString::number(std::llround(fps)))) {
            return *whole;
        }
    }
    // Dereferenced without a check because "25" is in the table.
    return *rate(QStringLiteral("25"));
}

std::optional<OverrideEditor::Components> OverrideEditor::read(const QString& text) {
    const auto numbers = TimecodeFormatter::timecodeComponents(text, 0);
    if (!numbers) {
        return std::nullopt;
    }
    // Days and sub-frames stay zero; only four numbers are read.
    Components components;
    components.hours = numbers->hours;
    components.minutes = numbers->minutes;
    components.seconds = numbers->seconds;
    components.frames = numbers->frames;
    return components;
}

QString OverrideEditor::text(const Components& c) {
    // %02 pads to at least two digits but never cuts, so 123 hours writes "123".
    return QString::asprintf("%02lld:%02lld:%02lld:%02lld", static_cast<long long>(c.hours),
                             static_cast<long long>(c.minutes), static_cast<long long>(c.seconds),
                             static_cast<long long>(c.frames));
}

bool OverrideEditor::isValid(const Components& components, const Rate& rate) {
    // Validity is judged on the written text, so days and sub-frames play no part.
    return TimecodeFormatter::isValidTimecode(text(components), rate.framesPerSecond);
}

void OverrideEditor::sync(const std::optional<QString>& jobOverride,
                          std::optional<double> sourceFrameRate) {
    m_rate = editorRate(sourceFrameRate);
    // A missing override and one that fails to read both leave zero components and an inactive
    // override.
    const std::optional<Components> read =
        jobOverride ? OverrideEditor::read(*jobOverride) : std::nullopt;
    m_components = read.value_or(Components{});
    m_overrideActive = read.has_value();
}

std::optional<QString> OverrideEditor::apply() {
    // While invalid, nothing is returned and the active flag keeps its previous value.
    if (!canSet()) {
        return std::nullopt;
    }
    m_overrideActive = true;
    return text(m_components);
}

void OverrideEditor::revert() {
    // The rate is kept; only the components and the active flag reset.
    m_components = {};
    m_overrideActive = false;
}
