#pragma once

#include "Core/JsonReader.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The output options of one job.
struct ConversionSettings {
    enum class OutputContainer { mp4, mov };

    // Carried through reading and writing; nothing here reads it.
    std::optional<QString> outputDirectoryPath;
    // Without extension; empty means none was typed.
    QString outputFilename;
    bool useFolderNameAsFilename = false;
    OutputContainer outputContainer = OutputContainer::mp4;
    bool preserveTimecode = true;
    bool fixCreationDate = true;
    // A start date honoured before every other dating signal.
    std::optional<QDateTime> dateOverride;
    bool stitchSRT = true;
    bool reEncodeOnMismatch = false;
    // Stored and shown only: no source file is ever removed.
    bool deleteOriginalsAfterVerify = false;

    static QList<OutputContainer> allContainers() {
        return {OutputContainer::mp4, OutputContainer::mov};
    }
    // "MP4" or "MOV".
    static QString containerText(OutputContainer container);
    // "mp4" or "mov".
    static QString containerExtension(OutputContainer container);
    // Exact text values only.
    static std::optional<OutputContainer> containerFromText(const QString& text);

    // Every key but the two optional ones is required; an unknown container
    // text fails rather than guessing a format.
    QJsonObject toJson() const;
    static Decoded<ConversionSettings> fromJson(const QJsonObject& object);

    bool operator==(const ConversionSettings&) const = default;
};

inline size_t qHash(ConversionSettings::OutputContainer value, size_t seed = 0) noexcept {
    return ::qHash(int(value), seed);
}
