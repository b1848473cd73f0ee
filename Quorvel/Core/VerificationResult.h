#pragma once

#include "Core/JsonReader.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// An older verification record that a job may still carry in its stored
// queue. Nothing makes one any more; it is read with its job and written back
// unchanged.
struct VerificationResult {
    enum class VerificationMode { quick, full };

    QUrl fileURL;
    bool passed = false;
    VerificationMode mode = VerificationMode::quick;
    double duration = 0;
    std::optional<qint64> framesDecoded;
    std::optional<qint64> totalFrames;
    std::optional<QString> decodingSpeed;
    bool containerValid = false;
    std::optional<QString> errorMessage;
    QDateTime verifiedAt;

    static QList<VerificationMode> allModes() {
        return {VerificationMode::quick, VerificationMode::full};
    }
    // "Quick" and "Full".
    static QString modeText(VerificationMode mode);
    // Exact text values only.
    static std::optional<VerificationMode> modeFromText(const QString& text);

    // Unlike the newer records, an unknown mode or a text that is no URL fails.
    QJsonObject toJson() const;
    static Decoded<VerificationResult> fromJson(const QJsonObject& object);
};
