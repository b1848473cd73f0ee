/*
 * Reads a movie's starting timecode straight from its QuickTime box structure. The first track
 * whose handler is 'tmcd' supplies its sample table. firstSample finds the first sample's offset
 * and size through stsz, stsc and stco or co64. readBlocking takes the flags, time scale, frame
 * duration and quanta from the 'tmcd' sample description and reads a 32-bit frame number from the
 * sample. timecode splits that number into hours, minutes, seconds and frames, with drop-frame
 * counting. Both entry points hold the m_gate mutex around readBlocking, and the asynchronous one
 * runs it on a dedicated pool.
 */
#include "Media/SourceTimecodeReader.h"

#include "Core/WorkerPools.h"
#include "Media/MovieBoxReader.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <limits>
#include <optional>

namespace {

using Box = MovieBoxReader::Box;
using ReaderError = SourceTimecodeReader::ReaderError;
using Kind = ReaderError::Kind;

// Bit 0 of the 'tmcd' description's flags, read below as drop-frame.
constexpr std::uint32_t dropFrameFlag = 0x1;

// A read may hang on a dead network mount: keep it off the shared pool.
QThreadPool& readPool() {
    return WorkerPools::current(WorkerPools::Pool::timecodeReads);
}

// formatType stays 0 here; only the unsupported-format error fills it in.
ReaderError failure(Kind kind, QString detail = {}) {
    return ReaderError{kind, std::move(detail), 0};
}

// What loading the movie's timecode tracks finds: the boxes of the first one.
struct TimecodeTrack {
    Box sampleTable; // stbl
};

// The first track whose media handler is 'tmcd', as the media framework lists
// them; later timecode tracks are never looked at.
Result<std::optional<TimecodeTrack>, ReaderError> loadFirstTimecodeTrack(MovieBoxReader& boxes) {
    const auto movie = boxes.child(boxes.fileRange(), MovieBoxReader::fourCC("moov"));
    if (!movie) {
        return failure(Kind::loadFailed, QStringLiteral("This media format is not supported."));
    }
    for (const Box& track : boxes.children(*movie)) {
        if (track.type != MovieBoxReader::fourCC("trak")) {
            continue;
        }
        const auto media = boxes.child(track, MovieBoxReader::fourCC("mdia"));
        const auto handler =
            media ? boxes.child(*media, MovieBoxReader::fourCC("hdlr")) : std::nullopt;
        // version and flags, component type, then the handler (media) type
        const auto handlerType = handler ? boxes.readU32(*handler, 8) : std::nullopt;
        if (handlerType != MovieBoxReader::fourCC("tmcd")) {
            continue;
        }
        const auto sampleTable =
            boxes.descend(*media, {MovieBoxReader::fourCC("minf"), MovieBoxReader::fourCC("stbl")});
        if (!sampleTable) {
            return failure(Kind::startReadingFailed,
                           QStringLiteral("The timecode track has no sample table."));
        }
        return std::optional(TimecodeTrack{*sampleTable});
    }
    return std::optional<TimecodeTrack>();
}

// The file offset and size of the track's first sample, or nothing when the
// track holds no sample. A table that is missing or cut short is a failure.
Result<std::optional<std::pair<std::int64_t, std::int64_t>>, ReaderError>
firstSample(const MovieBoxReader& boxes, const Box& sampleTable) {
    const auto damaged = [] {
        return failure(Kind::startReadingFailed,
                       QStringLiteral("The timecode track's sample table is damaged."));
    };
    const auto sizes = boxes.child(sampleTable, MovieBoxReader::fourCC("stsz"));
    const auto toChunk = boxes.child(sampleTable, MovieBoxReader::fourCC("stsc"));
    auto chunkOffsets = boxes.child(sampleTable, MovieBoxReader::fourCC("stco"));
    // stco is used when present; co64 is looked up only when stco is missing, and its 8-byte
    // entries are then read as wide offsets.
    const bool wideOffsets = !chunkOffsets;
    if (wideOffsets) {
        chunkOffsets = boxes.child(sampleTable, MovieBoxReader::fourCC("co64"));
    }
    if (!sizes || !toChunk || !chunkOffsets) {
        return damaged();
    }
    // stsz: version and flags, common sample size, sample count, then sizes.
    const auto commonSize = boxes.readU32(*sizes, 4);
    const auto sampleCount = boxes.readU32(*sizes, 8);
    const auto chunkRuns = boxes.readU32(*toChunk, 4);
    const auto chunkCount = boxes.readU32(*chunkOffsets, 4);
    if (!commonSize || !sampleCount || !chunkRuns || !chunkCount) {
        return damaged();
    }
    // Zero samples, runs or chunks means an empty track, not damage, and the caller reports no
    // sample.
    if (*sampleCount == 0 || *chunkRuns == 0 || *chunkCount == 0) {
        return std::optional<std::pair<std::int64_t, std::int64_t>>();
    }
    // A non-zero common size applies to every sample. Otherwise the size table's first entry, at
    // payload offset 12, is the first sample's size.
    const auto sampleSize = *commonSize != 0 ? commonSize : boxes.readU32(*sizes, 12);
    // stsc: the first run names the chunk that holds the first sample.
    const auto firstChunk = boxes.readU32(*toChunk, 8);
    const auto samplesPerChunk = boxes.readU32(*toChunk, 12);
    // Chunk numbers start at 1, so 0 or a number above chunkCount cannot name a chunk.
    if (!sampleSize || !firstChunk || !samplesPerChunk || *firstChunk == 0 ||
        *firstChunk > *chunkCount) {
        return damaged();
    }
    if (*samplesPerChunk == 0) {
        return std::optional<std::pair<std::int64_t, std::int64_t>>();
    }
    // The offset table puts 8 bytes of version, flags and entry count before its entries. Example:
    // chunk 1 in stco is read at 8, and chunk 3 in co64 at 8 + 2·8 = 24.
    const std::int64_t entry = 8 + std::int64_t(*firstChunk - 1) * (wideOffsets ? 8 : 4);
    std::optional<std::uint64_t> offset;
    if (wideOffsets) {
        offset = boxes.readU64(*chunkOffsets, entry);
    } else if (const auto narrow = boxes.readU32(*chunkOffsets, entry)) {
        offset = *narrow;
    }
    // The offset must fit the signed 64-bit offset handed to readAt.
    if (!offset || *offset > std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
        return damaged();
    }
    return std::optional(std::pair(std::int64_t(*offset), std::int64_t(*sampleSize)));
}

// True within the int16 range, -32768 to 32767, which StartTimecode stores.
bool fitsField(std::int64_t value) {
    return value >= std::numeric_limits<std::int16_t>::min() &&
           value <= std::numeric_limits<std::int16_t>::max();
}

} // namespace

// loadFailed shows its detail as is. unsupportedFormatType spells formatType as four characters,
// high byte first, e.g. 0x41424344 gives 'ABCD'.
QString SourceTimecodeReader::ReaderError::message() const {
    switch (kind) {
    case Kind::loadFailed:
        return detail;
    case Kind::readerInitFailed:
        return QStringLiteral("AVAssetReader init failed: ") + detail;
    case Kind::startReadingFailed:
        return QStringLiteral("AVAssetReader startReading failed: ") + detail;
    case Kind::unsupportedFormatType: {
        QString code;
        for (int shift = 24; shift >= 0; shift -= 8) {
            code += QChar(char16_t((formatType >> shift) & 0xFF));
        }
        return QStringLiteral("Unsupported timecode format type '") + code +
               QStringLiteral("'. Expected 'tmcd'.");
    }
    case Kind::noTimecodeTrack:
        return QStringLiteral("Asset has no tmcd timecode track.");
    case Kind::noSampleBuffer:
        return QStringLiteral("Timecode track produced no sample buffer.");
    case Kind::missingFormatDescription:
        return QStringLiteral("Sample buffer lacks a format description.");
    case Kind::emptyBlockBuffer:
        return QStringLiteral("Timecode sample block buffer is empty.");
    case Kind::timecodeOutOfRange:
        return QStringLiteral("Timecode sample is out of range: ") + detail;
    }
    // Reached only with a kind value outside the cases above.
    return detail;
}

QCoro::Task<Result<SourceTimecodeReader::StartTimecode, SourceTimecodeReader::ReaderError>>
SourceTimecodeReader::readStartTimecode(QString path) {
    // The job gets its own copy of the gate pointer, keeping the mutex alive until the job ends.
    // Locking it serializes this read with readStartTimecodeBlocking and other reads sharing the
    // gate.
    auto gate = m_gate;
    QFuture<Result<StartTimecode, ReaderError>> read = QtConcurrent::run(&readPool(), [gate, path] {
        QMutexLocker lock(gate.get());
        return readBlocking(path);
    });
    auto result = co_await read;
    co_return result;
}

Result<SourceTimecodeReader::StartTimecode, SourceTimecodeReader::ReaderError>
SourceTimecodeReader::readStartTimecodeBlocking(const QString& path) {
    QMutexLocker lock(m_gate.get());
    return readBlocking(path);
}

Result<SourceTimecodeReader::StartTimecode, SourceTimecodeReader::ReaderError>
SourceTimecodeReader::readBlocking(const QString& path) {
    // Loading the tracks: the movie's own structure.
    QFile movieFile(path);
    // If isFile fails, open is never tried and the error stays NoError, so the message says "not a
    // file".
    if (!QFileInfo(path).isFile() || !movieFile.open(QIODevice::ReadOnly)) {
        return failure(Kind::loadFailed, QStringLiteral("The file could not be opened: ") +
                                             (movieFile.error() != QFileDevice::NoError
                                                  ? movieFile.errorString()
                                                  : QStringLiteral("not a file")));
    }
    MovieBoxReader movie(movieFile);
    auto loaded = loadFirstTimecodeTrack(movie);
    if (!loaded.ok()) {
        return loaded.error();
    }
    if (!loaded.value()) {
        return failure(Kind::noTimecodeTrack);
    }
    const Box sampleTable = loaded.value()->sampleTable;

    // Reading the first sample, through a reader of its own.
    QFile sampleFile(path);
    if (!sampleFile.open(QIODevice::ReadOnly)) {
        return failure(Kind::readerInitFailed, sampleFile.errorString());
    }
    const MovieBoxReader samples(sampleFile);
    const auto located = firstSample(samples, sampleTable);
    if (!located.ok()) {
        return located.error();
    }
    if (!located.value()) {
        return failure(Kind::noSampleBuffer);
    }
    // stsd holds version and flags, then the entry count at payload offset 4, then the first entry
    // at 8.
    const auto description = samples.child(sampleTable, MovieBoxReader::fourCC("stsd"));
    const auto entryCount = description ? samples.readU32(*description, 4) : std::nullopt;
    if (!entryCount || *entryCount == 0) {
        return failure(Kind::missingFormatDescription);
    }
    // The first sample description: size, media subtype, six reserved bytes,
    // data reference index, then for 'tmcd' four reserved bytes, the flags,
    // time scale, frame duration and the frame quanta byte.
    const auto entrySize = samples.readU32(*description, 8);
    const auto subtype = samples.readU32(*description, 12);
    // The entry must hold at least its 16-byte header and fit inside the payload after stsd's own
    // 8 bytes.
    if (!entrySize || !subtype || *entrySize < 16 ||
        *entrySize > std::uint64_t(description->payloadSize() - 8)) {
        return failure(Kind::missingFormatDescription);
    }
    if (*subtype != MovieBoxReader::fourCC("tmcd")) {
        return ReaderError{Kind::unsupportedFormatType, {}, *subtype};
    }
    // Each offset is the entry start, 8, plus the field's place in the layout above: flags at 20,
    // time scale at 24, frame duration at 28, quanta at 32.
    const auto flags = samples.readU32(*description, 8 + 20);
    const auto timeScale = samples.readU32(*description, 8 + 24);
    const auto frameDuration = samples.readU32(*description, 8 + 28);
    const auto quanta = samples.read(*description, 8 + 32, 1);
    // An entry of at least 33 bytes reaches the quanta byte. Reads past it fail on their own,
    // which this test also catches.
    if (*entrySize < 33 || !flags || !timeScale || !frameDuration || !quanta) {
        return failure(Kind::missingFormatDescription);
    }
    const auto [offset, size] = *located.value();
    // A sample under 4 bytes cannot hold the frame number, so nothing is read.
    const auto data = size >= 4 ? samples.readAt(offset, 4) : std::nullopt;
    if (!data) {
        return failure(Kind::emptyBlockBuffer);
    }

    // The frame number is taken as big-endian and signed.
    const auto frame = std::int32_t(MovieBoxReader::bigEndian32(data->constData()));
    // Some cameras store the quanta truncated (GoPro writes 29 for 29.97 fps),
    // which would misread every frame count; the time scale and frame
    // duration give the true rate, so they win whenever they are usable.
    std::uint32_t frameRate = std::uint8_t(quanta->at(0));
    // Rounded division: 30000 over 1001 gives (30000 + 500) / 1001 = 30, and 24000 over 1001 gives
    // 24. A zero in either keeps the quanta byte.
    if (*timeScale != 0 && *frameDuration != 0) {
        frameRate =
            std::uint32_t((std::uint64_t(*timeScale) + *frameDuration / 2) / *frameDuration);
    }
    const bool dropFrame = (*flags & dropFrameFlag) != 0;
    const Components parts = timecode(frame, std::int32_t(frameRate), dropFrame);
    // Minutes and seconds stay within ±59 by construction, but hours and frames grow with the
    // frame number and the rate, so only those two are checked.
    if (!fitsField(parts.hours) || !fitsField(parts.frames)) {
        return failure(Kind::timecodeOutOfRange,
                       QStringLiteral("frame %1 at %2 fps").arg(frame).arg(frameRate));
    }
    return StartTimecode{std::int16_t(parts.hours),
                         std::int16_t(parts.minutes),
                         std::int16_t(parts.seconds),
                         std::int16_t(parts.frames),
                         frameRate,
                         dropFrame};
}

// At 30 fps drop-frame, a ten-minute block holds 17982 frames and a dropping minute 1798. Frame
// 1800 gives tens 0 and rest 1800, plus 2·(1798/1798) = 2, so count 1802, or 00:01:00;02. Frame
// 17982 gives tens 1 and rest 0, so count 18000, or 00:10:00;00.
SourceTimecodeReader::Components SourceTimecodeReader::timecode(std::int32_t frame,
                                                                std::int32_t fps, bool dropFrame) {
    std::int64_t count = frame;
    if (dropFrame) {
        // Two labels per dropping minute and eighteen per ten minutes, at
        // every rate. Rates that make a period zero cannot be integers.
        const std::int64_t perTenMinutes = std::int64_t(fps) * 600 - 18;
        const std::int64_t perMinute = std::int64_t(fps) * 60 - 2;
        const std::int64_t tens = count / perTenMinutes;
        const std::int64_t rest = count - tens * perTenMinutes;
        count += 18 * tens;
        if (rest >= 2) {
            count += 2 * ((rest - 2) / perMinute);
        }
    }
    // A rate below 1 is taken as 1 so the divisions below never divide by zero.
    const std::int64_t rate = fps < 1 ? 1 : fps;
    const std::int64_t totalSeconds = count / rate;
    Components parts;
    // Example at 25 fps: count 90061 gives totalSeconds 3602 and frames 11, then hours 1, minutes
    // 60 − 60 = 0, and seconds 3602 − 3600 = 2.
    parts.frames = count - totalSeconds * rate;
    parts.hours = totalSeconds / 3600;
    parts.minutes = totalSeconds / 60 - 60 * (totalSeconds / 3600);
    parts.seconds = totalSeconds - 60 * (totalSeconds / 60);
    return parts;
}

// Each field takes at least two digits, and drop-frame puts a semicolon before the frames: 1, 0,
// 2, 11 gives "01:00:02;11".
QString SourceTimecodeReader::format(const StartTimecode& timecode) {
    return QString::asprintf("%02d:%02d:%02d%c%02d", int(timecode.hours), int(timecode.minutes),
                             int(timecode.seconds), timecode.dropFrame ? ';' : ':',
                             int(timecode.frames));
}
