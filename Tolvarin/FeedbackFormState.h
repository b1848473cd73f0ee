#pragma once

#include "FeedbackDraft.h"
#include "FeedbackEnvironment.h"

#include <QString>

#include <optional>

// Where the form's submission stands.
struct FeedbackPhase {
    enum class Kind { editing, sending, sent, failed };

    Kind kind = Kind::editing;
    QString failure; // the message shown, for `failed`

    bool operator==(const FeedbackPhase&) const = default;

    static FeedbackPhase failed(const QString& message) { return {Kind::failed, message}; }
};

// The one message under the form, and how it is coloured.
struct FeedbackFooterMessage {
    enum class Tone { failure, consent, hint };

    QString text;
    Tone tone = Tone::hint;

    bool operator==(const FeedbackFooterMessage&) const = default;
};

// What the feedback form shows for a draft and a phase; the widgets only bind.
namespace FeedbackFormState {

// The consent rule is the only one the draft breaks.
bool onlyConsentMissing(const FeedbackDraft& draft);
// A failure first (it stays while the draft changes), else the first broken rule.
std::optional<FeedbackFooterMessage> footerMessage(const FeedbackDraft& draft,
                                                   const FeedbackPhase& phase);
bool sendEnabled(const FeedbackDraft& draft, const FeedbackPhase& phase);
// "Sending…" while sending, else "Send".
QString sendTitle(const FeedbackPhase& phase);
// "Thanks — your feature request was sent."
QString thanksText(FeedbackType type);
// "v2.1 (87) · Linux 6.1.0"
QString headerCaption(const FeedbackEnvironment& environment);

} // namespace FeedbackFormState
