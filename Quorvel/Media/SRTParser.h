#pragma once

#include "Core/DateComponents.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <QList>

#include <cstdint>
#include <optional>

// Reads and writes the subtitle-format telemetry sidecars that drones and
// action cameras write beside each video piece. Pure functions over text:
// reading files and choosing their encoding is SidecarFile's business.
namespace SRTParser {

struct Cue {
    // The number the sidecar gives the cue, else the block's position + 1.
    std::int64_t index = 0;
    std::int64_t startMilliseconds = 0;
    // May be smaller than the start: cameras do write such cues.
    std::int64_t endMilliseconds = 0;
    QString payload;
    // The camera's wall clock found in the payload; no time zone attached.
    std::optional<DateComponents> wallClock;

    bool operator==(const Cue&) const = default;
};

struct Document {
    QList<Cue> cues;

    bool operator==(const Document&) const = default;
};

// Never fails: text without a usable cue gives a document without cues.
Document parse(const QString& text);
// One block (already split and normalised) at its 0-based position among all blocks.
std::optional<Cue> parseCue(const QString& block, qsizetype position);
// The first date and time in the payload, as written; no range checks.
std::optional<DateComponents> wallClock(const QString& payload);
// Line feeds only, no byte-order mark, a blank line after every cue.
QString serialize(const Document& document);

// Building blocks, exposed for the tests.
QStringList splitBlocks(const QString& normalisedText);
std::int64_t milliseconds(QStringView fraction);

} // namespace SRTParser
