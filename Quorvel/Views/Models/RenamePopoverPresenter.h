#pragma once

#include "App/ConversionViewModel.h"
#include "App/RenamePatternEngine.h"
#include "App/RenameTemplates.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QUuid>

#include <optional>

// What the rename popover shows for the current rename options, the saved
// templates and the preview rows: which chips are selected, where the save
// chip stands, whether the counter takes input, the preview's lines, and the
// counter start's text both ways. No widgets, no settings.
namespace RenamePopoverPresenter {

struct Token {
    QString token;
    QString caption; // the chip's tooltip
};
const QList<Token>& tokens();

// The digit counts the counter offers.
const QList<qint64>& digitChoices();

// How many recordings the preview shows at most.
inline constexpr int previewLimit = 3;

struct Chip {
    QString text;    // what the chip shows
    QString pattern; // what choosing it sets
    bool selected = false;
    bool operator==(const Chip&) const = default;
};

// Where the "＋" chip stands: absent when the pattern cannot be saved, after
// the presets while nothing is saved, else at the end of the saved row.
enum class SavePlace { none, presetsRow, savedRow };

struct State {
    QList<Chip> presets;
    QList<Chip> templates; // the saved row shows only while there are some
    SavePlace savePlace = SavePlace::none;
    bool counterEnabled = false;
    double counterOpacity = 1.0;
    bool operator==(const State&) const = default;
};

State of(const RenamePatternEngine::Options& options, const RenameTemplates& templates);

// The pattern holds "{###}" (case-sensitive, anywhere).
bool usesCounter(const QString& pattern);

struct PreviewLine {
    QUuid id;
    QString original; // the first clip's name and " →"
    QString result;
    bool operator==(const PreviewLine&) const = default;
};
struct Preview {
    std::optional<QString> hint; // shown instead of lines when there are none
    QList<PreviewLine> lines;
    bool operator==(const Preview&) const = default;
};
Preview preview(const QList<ConversionViewModel::RenamePreviewRow>& rows);

// The start value as the field shows it, and the field's text read back as a
// whole number of the locale (any 64-bit value; nothing for anything else).
QString startText(qint64 start, const QLocale& locale);
std::optional<qint64> parseStart(const QString& text, const QLocale& locale);

// The step buttons keep the start within 0…999: a button is off at its end
// of the range, and a start typed outside it steps back into it.
inline constexpr qint64 stepMinimum = 0;
inline constexpr qint64 stepMaximum = 999;
bool canStepUp(qint64 start);
bool canStepDown(qint64 start);
qint64 steppedUp(qint64 start);
qint64 steppedDown(qint64 start);

} // namespace RenamePopoverPresenter
