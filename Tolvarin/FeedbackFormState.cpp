/*
 * Turns a draft and a phase into what the form shows: the footer message and its tone, whether
 * Send is enabled, and fixed texts. None of these functions touch widgets.
 */
#include "FeedbackFormState.h"

namespace FeedbackFormState {

bool onlyConsentMissing(const FeedbackDraft& draft) {
    if (draft.consent) {
        return false;
    }
    // A copy of the draft is validated with consent set. The result is true only when consent is
    // the sole rule that fails.
    FeedbackDraft consenting = draft;
    consenting.consent = true;
    return consenting.isValid();
}

std::optional<FeedbackFooterMessage> footerMessage(const FeedbackDraft& draft,
                                                   const FeedbackPhase& phase) {
    // A failure message takes precedence over validation hints, and it stays until the phase
    // changes.
    if (phase.kind == FeedbackPhase::Kind::failed) {
        return FeedbackFooterMessage{phase.failure, FeedbackFooterMessage::Tone::failure};
    }
    if (const std::optional<QString> error = draft.validationError()) {
        return FeedbackFooterMessage{*error, onlyConsentMissing(draft)
                                                 ? FeedbackFooterMessage::Tone::consent
                                                 : FeedbackFooterMessage::Tone::hint};
    }
    return std::nullopt;
}

bool sendEnabled(const FeedbackDraft& draft, const FeedbackPhase& phase) {
    // Send is disabled only while a send is running or the draft is invalid. After a failure it is
    // enabled again, so the report can be resent.
    return phase.kind != FeedbackPhase::Kind::sending && draft.isValid();
}

QString sendTitle(const FeedbackPhase& phase) {
    return phase.kind == FeedbackPhase::Kind::sending ? QStringLiteral("Sending\u2026")
                                                      : QStringLiteral("Send");
}

QString thanksText(FeedbackType type) {
    // The label is lower-cased, so "Feature request" reads "your feature request".
    return QStringLiteral("Thanks \u2014 your ") + FeedbackTypes::label(type).toLower() +
           QStringLiteral(" was sent.");
}

QString headerCaption(const FeedbackEnvironment& environment) {
    return QStringLiteral("v") + environment.versionString() + QStringLiteral(" \u00b7 Linux ") +
           environment.osVersion;
}

} // namespace FeedbackFormState
