#pragma once

#include "Core/ConversionSettings.h"
#include "Core/RecordGroup.h"
#include "Discovery/RecordingStartResolver.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <optional>

// Whether a recording's start date can be trusted and whether pieces are
// missing, as warning chips for its row: resolved the way the queue will
// stamp the output, from the recording's first piece.
struct RecordingIntegrity {
    struct Flag {
        struct Kind {
            enum class Type {
                srtFilenameMismatch,  // payload: deltaSeconds, never negative
                embeddedDateUnusable, // payload: the provenance used instead
                noSignalAtAll,
                slowMotionDualTimebase,
                missingFirstChapter,
                chapterGap,
            };
            Type type = Type::noSignalAtAll;
            double deltaSeconds = 0;
            RecordingStartResolver::Provenance provenance =
                RecordingStartResolver::Provenance::unavailable;

            static Kind srtFilenameMismatch(double deltaSeconds);
            static Kind embeddedDateUnusable(RecordingStartResolver::Provenance used);
            static Kind of(Type type);

            // The chip text and its help text.
            QString shortLabel() const;
            QString explanation() const;

            // Same case and equal payload; a payload the case does not carry
            // takes no part.
            bool operator==(const Kind& other) const;
        };
        Kind kind;
        bool operator==(const Flag&) const = default;
    };

    QList<Flag> flags;
    std::optional<QDateTime> resolvedDate;
    RecordingStartResolver::Provenance provenance = RecordingStartResolver::Provenance::unavailable;
    bool usedNonEmbeddedSignal = false;

    // Reads the first piece's sidecar and attributes on a worker thread. The
    // time zone is the calendar that reads wall clocks and file-name times.
    static QCoro::Task<RecordingIntegrity> evaluate(RecordGroup group, ConversionSettings settings,
                                                    QTimeZone calendar);
    // The same, on the calling thread, at a given current time.
    static RecordingIntegrity evaluateNow(const RecordGroup& group,
                                          const ConversionSettings& settings,
                                          const QTimeZone& calendar, const QDateTime& now);

    // A warning is any flag but the slow-motion note.
    bool hasWarnings() const;

    // "45 s", "2 min", "1 h", "1 h 1 min".
    static QString compactDuration(double seconds);

    bool operator==(const RecordingIntegrity&) const = default;
};
