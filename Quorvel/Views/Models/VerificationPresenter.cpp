/*
 * Maps a job's verification state to what its row and panel draw. seal picks a symbol, tint, help
 * text and spin for each status. chip marks a failed check red and any other check amber. issues
 * filters the stored result down to the flagged checks. sentence and canVerifyThoroughly both
 * depend only on whether the status is verifying.
 */
#include "Views/Models/VerificationPresenter.h"

namespace VerificationPresenter {

using Type = VerificationStatus::Type;
using Palette::Role;

Seal seal(const VerificationStatus& status, bool isDeep) {
    switch (status.type()) {
    case Type::unverified:
        return {Symbol::questionmarkCircle, Role::textTertiary, QStringLiteral("Not yet verified."),
                false};
    case Type::verifying:
        // Only this seal spins. A deep verification changes the help text but keeps the same
        // symbol and tint.
        return {Symbol::circlePath, Role::amber,
                isDeep ? QStringLiteral("Verifying (byte-exact hash) output against sources…")
                       : QStringLiteral("Verifying output against sources…"),
                true};
    case Type::verified:
        return {Symbol::checkmarkSeal, Role::green,
                QStringLiteral("Verified — output matches its sources."), false};
    case Type::warning:
        // Warning and failure seals take their help from the status's own message instead of fixed
        // text.
        return {Symbol::exclamationSeal, Role::amber, status.message(), false};
    case Type::failed:
        return {Symbol::xmarkSeal, Role::red, status.message(), false};
    }
    // Reached only for a value outside the enum, which yields the default question-mark seal.
    return {};
}

Chip chip(const VerificationCheck& check) {
    // Any severity other than fail is drawn as a warning chip.
    const bool fails = check.severity == CheckSeverity::fail;
    return {fails ? Symbol::xmarkOctagon : Symbol::exclamationTriangle,
            fails ? Role::red : Role::amber, check.label, check.detail};
}

QList<VerificationCheck> issues(const ConversionJob& job) {
    QList<VerificationCheck> flagged;
    // A job with no stored result has no issues, so no chips.
    if (!job.sourceTargetResult)
        return flagged;
    for (const VerificationCheck& check : job.sourceTargetResult->checks) {
        if (check.severity == CheckSeverity::warning || check.severity == CheckSeverity::fail)
            flagged.append(check);
    }
    return flagged;
}

QString sentence(const ConversionJob& job) {
    // Outside a running verification the sentence says "No issues flagged", even when no result is
    // stored.
    if (job.verificationStatus.type() != Type::verifying)
        return QStringLiteral("No issues flagged.");
    return job.isDeepVerifying ? QStringLiteral("Byte-exact hashing output against sources…")
                               : QStringLiteral("Checking output against sources…");
}

bool canVerifyThoroughly(const ConversionJob& job) {
    // Only the status is checked here, not whether the job has completed.
    return job.verificationStatus.type() != Type::verifying;
}

} // namespace VerificationPresenter
