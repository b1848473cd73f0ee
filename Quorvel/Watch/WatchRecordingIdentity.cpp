/*
 * Gives each recording a content identity. `descriptorClip` and `makeDescriptor` turn parsed clips
 * into a descriptor with root-relative paths and settled sizes. `canonicalData` serializes that
 * descriptor into a length-prefixed, tagged byte stream. The constructor hashes the stream with
 * SHA-256 and separately lists the weak reasons. `isAlreadyQueued` compares an identity against
 * queue jobs, rebuilding identities from stored snapshots. Any change to the serialized field
 * order changes every digest.
 */
#include "Watch/WatchRecordingIdentity.h"

#include "Watch/ProcessedGroupLedger.h"

#include <QCryptographicHash>
#include <QDir>

#include <algorithm>

namespace {

// Integers are written as decimal text inside a length-prefixed field, so they cannot run into
// neighbouring fields.
void appendInteger(qint64 value, QByteArray& buffer) {
    WatchRecordingIdentity::appendField(QString::number(value), buffer);
}

// A leading tag byte, 0 for absent and 1 for present, keeps an absent value distinct from a
// present empty or zero one.
template <typename T, typename Append>
void appendOptional(const std::optional<T>& value, QByteArray& buffer, Append append) {
    if (!value) {
        buffer.append(char(0));
        return;
    }
    buffer.append(char(1));
    append(*value, buffer);
}

// `KeepEmptyParts` makes leading, trailing or doubled slashes produce empty pieces. For example,
// "a//b" splits into "a", "", "b" and fails, and an empty path fails as a single empty piece. Any
// NUL character also fails.
bool isInvalidRelativePath(const QString& path) {
    const QStringList pieces = path.split(u'/', Qt::KeepEmptyParts);
    for (const QString& piece : pieces) {
        if (piece.isEmpty() || piece == QStringLiteral(".") || piece == QStringLiteral("..")) {
            return true;
        }
    }
    return path.contains(QChar(0));
}

// Each reason is added at most once across all clips, then sorted by its text rather than by enum
// order.
QList<WatchRecordingIdentity::WeakReason>
weakReasonsOf(const WatchRecordingDescriptor& descriptor) {
    using R = WatchRecordingIdentity::WeakReason;
    QList<R> reasons;
    auto add = [&reasons](R reason) {
        if (!reasons.contains(reason)) {
            reasons.append(reason);
        }
    };
    if (descriptor.clips.isEmpty()) {
        add(R::emptyRecording);
    }
    for (const WatchRecordingDescriptor::Clip& clip : descriptor.clips) {
        if (!clip.captureMicroseconds) {
            add(R::missingCaptureDate);
        }
        if (!clip.duration) {
            add(R::missingDuration);
        }
        // A negative size counts as missing.
        if (!clip.settledVideoBytes || *clip.settledVideoBytes < 0) {
            add(R::missingSettledSize);
        }
        // The family is compared as text; only GoPro clips need a recording number.
        const bool dji = clip.cameraFamily == QStringLiteral("dji");
        const bool goPro = clip.cameraFamily == QStringLiteral("goPro");
        if (!dji && !goPro) {
            add(R::unknownCameraFamily);
        }
        if (goPro && (!clip.recordingNumber || *clip.recordingNumber < 0)) {
            add(R::missingRecordingNumber);
        }
        if (clip.stem.isEmpty() || clip.index < 0) {
            add(R::invalidClipName);
        }
        if (isInvalidRelativePath(clip.relativePath)) {
            add(R::invalidRelativePath);
        }
    }
    std::sort(reasons.begin(), reasons.end(), [](R a, R b) {
        return WatchRecordingIdentity::text(a) < WatchRecordingIdentity::text(b);
    });
    return reasons;
}

// `QDir::cleanPath` resolves "." and "..", collapses repeated separators and drops a trailing
// slash, so equal locations compare equal.
QString standardized(const QString& path) {
    return QDir::cleanPath(path);
}

} // namespace

QString WatchRecordingIdentity::text(WeakReason reason) {
    switch (reason) {
    case WeakReason::emptyRecording:
        return QStringLiteral("emptyRecording");
    case WeakReason::missingCaptureDate:
        return QStringLiteral("missingCaptureDate");
    case WeakReason::missingDuration:
        return QStringLiteral("missingDuration");
    case WeakReason::missingSettledSize:
        return QStringLiteral("missingSettledSize");
    case WeakReason::unknownCameraFamily:
        return QStringLiteral("unknownCameraFamily");
    case WeakReason::missingRecordingNumber:
        return QStringLiteral("missingRecordingNumber");
    case WeakReason::invalidClipName:
        return QStringLiteral("invalidClipName");
    case WeakReason::invalidRelativePath:
        return QStringLiteral("invalidRelativePath");
    }
    return {};
}

// The digest and the weak reasons are derived independently from the same descriptor.
WatchRecordingIdentity::WatchRecordingIdentity(const WatchRecordingDescriptor& descriptor)
    : version(currentVersion), digest(ProcessedGroupLedger::hexString(QCryptographicHash::hash(
                                   canonicalData(descriptor), QCryptographicHash::Sha256))),
      weakReasons(weakReasonsOf(descriptor)) {}

QString WatchRecordingIdentity::historyKey() const {
    return QStringLiteral("v%1:%2").arg(version).arg(digest);
}

QString WatchRecordingIdentity::weakReasonsText() const {
    QStringList texts;
    for (WeakReason reason : weakReasons) {
        texts.append(text(reason));
    }
    return texts.join(QStringLiteral(", "));
}

// The length goes out most significant byte first, as shift runs 56 down to 0. Example: "dji"
// becomes 00 00 00 00 00 00 00 03 followed by the three bytes. The prefix keeps ("ab","c") and
// ("a","bc") apart.
void WatchRecordingIdentity::appendField(const QString& text, QByteArray& buffer) {
    const QByteArray utf8 = text.toUtf8();
    const quint64 length = quint64(utf8.size());
    for (int shift = 56; shift >= 0; shift -= 8) {
        buffer.append(char((length >> shift) & 0xff));
    }
    buffer.append(utf8);
}

// A fixed tag, the version and the clip count come before the clips. Clip order and field order
// are therefore part of the digest.
QByteArray WatchRecordingIdentity::canonicalData(const WatchRecordingDescriptor& descriptor) {
    QByteArray buffer;
    appendField(QStringLiteral("Quorvel.watch-recording"), buffer);
    appendInteger(currentVersion, buffer);
    appendInteger(descriptor.clips.size(), buffer);
    for (const WatchRecordingDescriptor::Clip& clip : descriptor.clips) {
        appendField(clip.cameraFamily, buffer);
        appendField(clip.stem, buffer);
        appendInteger(clip.index, buffer);
        appendOptional(clip.variant, buffer, appendField);
        appendOptional(clip.recordingNumber, buffer, appendInteger);
        appendOptional(clip.captureMicroseconds, buffer, appendInteger);
        appendOptional(clip.duration, buffer,
                       [](const WatchRecordingDescriptor::ExactDuration& d, QByteArray& out) {
                           appendInteger(d.value, out);
                           appendInteger(d.timescale, out);
                       });
        appendField(clip.relativePath, buffer);
        appendOptional(clip.settledVideoBytes, buffer, appendInteger);
    }
    return buffer;
}

namespace WatchIdentityRules {

QString rootPrefix(const QString& root) {
    return standardized(root) + u'/';
}

// Any family other than GoPro is written as "dji", so descriptors built here never carry
// `unknownCameraFamily`.
WatchRecordingDescriptor::Clip descriptorClip(const DJIClip& clip, const QString& rootPrefix,
                                              std::optional<qint64> settledBytes) {
    WatchRecordingDescriptor::Clip out;
    out.cameraFamily = clip.family == DJIFilenameParser::CameraFamily::goPro
                           ? QStringLiteral("goPro")
                           : QStringLiteral("dji");
    out.stem = clip.stem;
    out.index = clip.index;
    out.variant = clip.variantSuffix;
    out.recordingNumber = clip.recordingNumber;
    if (clip.creationDate && clip.creationDate->isValid()) {
        // Dates carry whole milliseconds, so the microseconds are exact.
        qint64 micros = 0;
        // On overflow the capture time stays empty, which later yields `missingCaptureDate`.
        if (!__builtin_mul_overflow(clip.creationDate->toMSecsSinceEpoch(), qint64(1000),
                                    &micros)) {
            out.captureMicroseconds = micros;
        }
    }
    // The duration is kept as an exact value and timescale pair; an invalid duration stays absent
    // and yields `missingDuration`.
    if (clip.duration().isValid()) {
        out.duration = WatchRecordingDescriptor::ExactDuration::make(clip.durationValue,
                                                                     clip.durationTimescale);
    }
    // A piece outside the root keeps its whole path behind "../", which the
    // weak-reason rules refuse.
    const QString path = standardized(clip.videoFilePath);
    // Example: root prefix "/Volumes/Card/" and path "/Volumes/Card/DCIM/a.MP4" give "DCIM/a.MP4".
    out.relativePath =
        path.startsWith(rootPrefix) ? path.mid(rootPrefix.size()) : QStringLiteral("../") + path;
    out.settledVideoBytes = settledBytes;
    return out;
}

// Clips keep their input order, which the digest depends on.
WatchRecordingDescriptor makeDescriptor(const QList<DJIClip>& clips, const QString& root,
                                        const SettledSize& settledSize) {
    const QString prefix = rootPrefix(root);
    WatchRecordingDescriptor descriptor;
    for (const DJIClip& clip : clips) {
        descriptor.clips.append(descriptorClip(clip, prefix, settledSize(clip.videoFilePath)));
    }
    return descriptor;
}

bool isAlreadyQueued(const QList<ConversionJob>& jobs, const QList<DJIClip>& clips,
                     const WatchRecordingIdentity& identity, const QString& root,
                     const QUuid& watchEntryID) {
    QSet<QString> paths;
    for (const DJIClip& clip : clips) {
        paths.insert(standardized(clip.videoFilePath));
    }
    const QString standardRoot = standardized(root);
    // The first matching job ends the search.
    for (const ConversionJob& job : jobs) {
        const JobStatus::Type type = job.status.type();
        if (type == JobStatus::Type::completed ||
            (type == JobStatus::Type::cancelled && !job.watchAdmissionPending.value_or(false))) {
            continue;
        }
        // A job without a snapshot matches if it shares any video file, compared by standardized
        // path.
        if (!job.watchIdentitySnapshot) {
            for (const DJIClip& clip : job.clips) {
                if (paths.contains(standardized(clip.videoFilePath))) {
                    return true;
                }
            }
            continue;
        }
        const WatchIdentitySnapshot& snapshot = *job.watchIdentitySnapshot;
        // The defaulted `==` compares version, digest and weak reasons together.
        if (WatchRecordingIdentity(snapshot.descriptor) == identity &&
            (snapshot.watchEntryID == watchEntryID ||
             standardized(job.sourceFolderPathString) == standardRoot)) {
            return true;
        }
    }
    return false;
}

} // namespace WatchIdentityRules
