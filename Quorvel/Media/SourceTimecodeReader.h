#pragma once

#include "Core/Result.h"

#include <QMutex>
#include <QString>

#include <QCoroTask>

#include <cstdint>
#include <memory>

// Reads a movie's start timecode from the first sample of its first timecode
// ('tmcd') track, straight from the file. Calls on one reader are serialised;
// the reading itself runs on a pool of its own, never on the caller's thread.
class SourceTimecodeReader {
public:
    struct StartTimecode {
        std::int16_t hours = 0; // not wrapped at 24
        std::int16_t minutes = 0;
        std::int16_t seconds = 0;
        std::int16_t frames = 0;
        std::uint32_t frameRate = 0; // the track's frames per second of the count
        bool dropFrame = false;

        bool operator==(const StartTimecode&) const = default;
    };

    struct ReaderError {
        enum class Kind {
            // The file could not be opened or read as a movie at all; the
            // detail is the whole message.
            loadFailed,
            readerInitFailed,
            startReadingFailed,
            unsupportedFormatType,
            noTimecodeTrack,
            noSampleBuffer,
            missingFormatDescription,
            emptyBlockBuffer,
            // The frame number does not fit the timecode's 16-bit fields.
            timecodeOutOfRange,
        };
        Kind kind = Kind::loadFailed;
        QString detail;
        std::uint32_t formatType = 0; // unsupportedFormatType only

        QString message() const;
        bool operator==(const ReaderError&) const = default;
    };

    // Hours, minutes, seconds and frames of a frame count; 64-bit so that no
    // frame number or rate can overflow.
    struct Components {
        std::int64_t hours = 0;
        std::int64_t minutes = 0;
        std::int64_t seconds = 0;
        std::int64_t frames = 0;

        bool operator==(const Components&) const = default;
    };

    SourceTimecodeReader() = default;
    SourceTimecodeReader(const SourceTimecodeReader&) = delete;
    SourceTimecodeReader& operator=(const SourceTimecodeReader&) = delete;

    QCoro::Task<Result<StartTimecode, ReaderError>> readStartTimecode(QString path);
    // The blocking read behind readStartTimecode, for callers already off the GUI thread.
    Result<StartTimecode, ReaderError> readStartTimecodeBlocking(const QString& path);

    // Drop-frame counts skip labels 00 and 01 at every minute but each tenth.
    static Components timecode(std::int32_t frame, std::int32_t fps, bool dropFrame);
    // "01:02:03:04", or "01:02:03;04" for drop-frame.
    static QString format(const StartTimecode& timecode);

private:
    static Result<StartTimecode, ReaderError> readBlocking(const QString& path);

    // Shared with a read still running on the pool, so it outlives the reader if need be.
    std::shared_ptr<QMutex> m_gate = std::make_shared<QMutex>();
};
