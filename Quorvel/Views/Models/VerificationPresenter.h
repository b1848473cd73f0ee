#pragma once

#include "Core/ConversionJob.h"
#include "Core/VerificationCheck.h"
#include "Core/VerificationStatus.h"
#include "Views/Models/Palette.h"

#include <QList>
#include <QString>

// How a job's verification is shown: the seal in its row, the "Verify" row
// of its panel with one chip per flagged check, and the byte-exact button.
// Nothing here decides a result; every value comes from the job.
namespace VerificationPresenter {

// The symbols a seal or chip draws.
enum class Symbol {
    questionmarkCircle,
    circlePath, // a verification is running
    checkmarkSeal,
    exclamationSeal,
    xmarkSeal,
    exclamationTriangle,
    xmarkOctagon,
};

struct Seal {
    Symbol symbol = Symbol::questionmarkCircle;
    Palette::Role tint = Palette::Role::textTertiary;
    QString help;
    // Turns once a second while a verification runs, upright otherwise.
    bool spins = false;
    bool operator==(const Seal&) const = default;
};
Seal seal(const VerificationStatus& status, bool isDeep);

struct Chip {
    Symbol symbol = Symbol::exclamationTriangle;
    Palette::Role tint = Palette::Role::amber;
    QString label;
    QString help;
    bool operator==(const Chip&) const = default;
};
Chip chip(const VerificationCheck& check);

// The warning and failed checks of the stored result, in its order.
QList<VerificationCheck> issues(const ConversionJob& job);
// The sentence shown when no check is flagged.
QString sentence(const ConversionJob& job);
// Off while any verification of the job runs.
bool canVerifyThoroughly(const ConversionJob& job);

inline const QString label = QStringLiteral("Verify");
inline const QString thoroughVerifyTitle = QStringLiteral("Thorough verify (byte-exact)");
inline const QString thoroughVerifyCaption =
    QStringLiteral("Hashes kept streams (v:0/a:0) end-to-end.");

} // namespace VerificationPresenter
