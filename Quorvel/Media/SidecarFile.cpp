#include "Media/SidecarFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

QString SidecarReadError::message() const {
    switch (kind) {
    case Kind::unreadable:
        return QStringLiteral("The file could not be read: ") + detail;
    case Kind::tooLarge:
        return QStringLiteral("The file is larger than 64 MiB: ") + detail;
    }
    return detail;
}

namespace SidecarFile {

Result<QString, SidecarReadError> readText(const QString& path) {
    const QFileInfo info(path);
    // Opening a named pipe or device would block or never end.
    if (!info.exists()) {
        return SidecarReadError{SidecarReadError::Kind::unreadable, QStringLiteral("no such file")};
    }
    if (!info.isFile()) {
        return SidecarReadError{SidecarReadError::Kind::unreadable,
                                QStringLiteral("not a regular file")};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return SidecarReadError{SidecarReadError::Kind::unreadable, file.errorString()};
    }
    const auto tooLarge = [](std::int64_t size) {
        return SidecarReadError{SidecarReadError::Kind::tooLarge,
                                QString::number(size) + QStringLiteral(" bytes")};
    };
    if (file.size() > maximumBytes) {
        return tooLarge(file.size());
    }
    // Read in chunks up to one byte past the limit, so that a file that grows
    // while it is read still cannot make us hold more than the limit.
    QByteArray bytes;
    bytes.reserve(qsizetype(file.size()));
    while (bytes.size() <= maximumBytes) {
        const QByteArray chunk = file.read(1024 * 1024);
        if (chunk.isEmpty()) {
            break;
        }
        bytes += chunk;
    }
    if (file.error() != QFileDevice::NoError) {
        return SidecarReadError{SidecarReadError::Kind::unreadable, file.errorString()};
    }
    if (bytes.size() > maximumBytes) {
        return tooLarge(bytes.size());
    }
    return decode(bytes);
}

QString decode(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        return text;
    }
    // Every byte is a Latin-1 character, so this decoding cannot fail.
    return QString::fromLatin1(bytes);
}

} // namespace SidecarFile
