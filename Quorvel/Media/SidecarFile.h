#pragma once

#include "Core/Result.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// Why a telemetry sidecar could not be read. Callers skip the sidecar.
struct SidecarReadError {
    enum class Kind {
        unreadable, // missing, not a regular file, no permission, I/O error
        tooLarge,   // no camera writes sidecars this big; reading it whole could exhaust memory
    };
    Kind kind = Kind::unreadable;
    QString detail;

    QString message() const;
    bool operator==(const SidecarReadError&) const = default;
};

// The one way every part of the application reads a telemetry sidecar.
namespace SidecarFile {

// Larger sidecars are treated as unreadable.
inline constexpr std::int64_t maximumBytes = 64LL * 1024 * 1024;

// The whole file as text (see decode).
Result<QString, SidecarReadError> readText(const QString& path);
// UTF-8 when the bytes are valid UTF-8 (a leading byte-order mark is
// dropped), else ISO Latin-1. Line ends are left to the parser.
QString decode(const QByteArray& bytes);

} // namespace SidecarFile
