/*
 * Turns the current rename options and saved templates into the popover's display state, and
 * converts the counter start to and from text. Every function is stateless. The token and digit
 * lists are function-local statics that are built on first use and returned by reference.
 */
#include "Views/Models/RenamePopoverPresenter.h"

#include <algorithm>

namespace RenamePopoverPresenter {

const QList<Token>& tokens() {
    static const QList<Token> list{
        {QStringLiteral("{name}"), QStringLiteral("First clip name")},
        {QStringLiteral("{date}"), QStringLiteral("Recording date")},
        {QStringLiteral("{time}"), QStringLiteral("Start time")},
        {QStringLiteral("{###}"), QStringLiteral("Counter")},
    };
    return list;
}

const QList<qint64>& digitChoices() {
    static const QList<qint64> list{2, 3, 4};
    return list;
}

bool usesCounter(const QString& pattern) {
    return pattern.contains(QStringLiteral("{###}"));
}

State of(const RenamePatternEngine::Options& options, const RenameTemplates& templates) {
    State state;
    for (const RenameTemplates::Preset& preset : RenameTemplates::presets()) {
        // Selection is exact string equality, so if a saved template equals a preset's pattern,
        // both chips show as selected.
        state.presets.append({preset.label, preset.pattern, options.pattern == preset.pattern});
    }
    for (const QString& saved : templates.patterns) {
        state.templates.append({saved, saved, options.pattern == saved});
    }
    if (templates.canSave(options.pattern)) {
        state.savePlace =
            templates.patterns.isEmpty() ? SavePlace::presetsRow : SavePlace::savedRow;
    }
    state.counterEnabled = usesCounter(options.pattern);
    // A counter that is off is dimmed to 0.45 rather than hidden.
    state.counterOpacity = state.counterEnabled ? 1.0 : 0.45;
    return state;
}

Preview preview(const QList<ConversionViewModel::RenamePreviewRow>& rows) {
    Preview shown;
    if (rows.isEmpty()) {
        shown.hint = QStringLiteral("Select recordings to preview");
        return shown;
    }
    // mid(0, previewLimit) takes at most the first three rows. With two rows, both are shown.
    for (const auto& row : rows.mid(0, previewLimit)) {
        // The arrow is joined to the original name with a leading space, as in "DJI_0001 →".
        shown.lines.append({row.id, row.original + QStringLiteral(" \u2192"), row.result});
    }
    return shown;
}

QString startText(qint64 start, const QLocale& locale) {
    return locale.toString(start);
}

std::optional<qint64> parseStart(const QString& text, const QLocale& locale) {
    bool ok = false;
    // Fails, leaving ok false, on text that is not a whole number in this locale or that lies
    // outside the qint64 range.
    const qint64 value = locale.toLongLong(text, &ok);
    if (!ok) {
        return std::nullopt;
    }
    return value;
}

bool canStepUp(qint64 start) {
    return start < stepMaximum;
}

bool canStepDown(qint64 start) {
    return start > stepMinimum;
}

// Clamped before the step, so that no start near the ends of the 64-bit
// range can overflow.
qint64 steppedUp(qint64 start) {
    // Example: -7 clamps to -1 and steps up to 0. A start of 999 or more fails canStepUp and comes
    // back unchanged.
    return canStepUp(start) ? std::clamp<qint64>(start, stepMinimum - 1, stepMaximum - 1) + 1
                            : start;
}

qint64 steppedDown(qint64 start) {
    // Example: 5000 clamps to 1000 and steps down to 999. A start of 0 or less fails canStepDown
    // and stays as it is.
    return canStepDown(start) ? std::clamp<qint64>(start, stepMinimum + 1, stepMaximum + 1) - 1
                              : start;
}

} // namespace RenamePopoverPresenter
