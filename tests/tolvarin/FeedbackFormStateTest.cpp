/*
 * Checks the static helpers of FeedbackFormState that drive the feedback form: the footer message
 * and its tone, whether Send is enabled, the consent highlight, the Send button title, and the
 * thanks and header texts. Each case pairs a draft with a phase, which is editing, sending or
 * failed with a server message.
 */
#include "FeedbackFormState.h"

#include <gtest/gtest.h>

namespace {

using Tone = FeedbackFooterMessage::Tone;

// Fields not passed keep their FeedbackDraft defaults.
FeedbackDraft draftWith(const QString& title, const QString& body, bool consent) {
    FeedbackDraft draft;
    draft.title = title;
    draft.body = body;
    draft.consent = consent;
    return draft;
}

// In the cases, a failure message replaces the validation message even after the draft turns
// invalid. Send is enabled only for a valid draft that is not sending. The consent tone and the
// highlight appear only when consent is the one thing missing; otherwise the first validation
// error is shown with the hint tone.
TEST(FeedbackFormStateTest, FooterSendButtonAndHighlight) {
    // A default-constructed FeedbackPhase serves as the editing phase.
    const FeedbackPhase editing;
    const FeedbackPhase sending{FeedbackPhase::Kind::sending, {}};
    const FeedbackPhase failed = FeedbackPhase::failed("Server error (500).");
    struct Case {
        const char* name;
        FeedbackDraft draft;
        FeedbackPhase phase;
        std::optional<FeedbackFooterMessage> message;
        bool sendEnabled;
        bool highlight;
    };
    const std::vector<Case> cases = {
        {"fresh", FeedbackDraft{}, editing, FeedbackFooterMessage{"Add a short title.", Tone::hint},
         false, false},
        {"only consent missing", draftWith("t", "b", false), editing,
         FeedbackFooterMessage{"Please tick the box so it can be listed publicly.", Tone::consent},
         false, true},
        {"consent missing and more", draftWith("t", "", false), editing,
         FeedbackFooterMessage{"Describe what happened.", Tone::hint}, false, false},
        {"valid", draftWith("t", "b", true), editing, std::nullopt, true, false},
        {"valid while sending", draftWith("t", "b", true), sending, std::nullopt, false, false},
        {"failure over a valid draft", draftWith("t", "b", true), failed,
         FeedbackFooterMessage{"Server error (500).", Tone::failure}, true, false},
        {"failure stays while the draft turns invalid", draftWith("", "b", true), failed,
         FeedbackFooterMessage{"Server error (500).", Tone::failure}, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FeedbackFormState::footerMessage(c.draft, c.phase), c.message) << c.name;
        EXPECT_EQ(FeedbackFormState::sendEnabled(c.draft, c.phase), c.sendEnabled) << c.name;
        EXPECT_EQ(FeedbackFormState::onlyConsentMissing(c.draft), c.highlight) << c.name;
    }
    // Only the sending phase changes the button title; a failed phase shows "Send" again.
    EXPECT_EQ(FeedbackFormState::sendTitle(sending), QStringLiteral("Sending\u2026"));
    EXPECT_EQ(FeedbackFormState::sendTitle(failed), "Send");
}

// thanksText puts the type's label in lower case. headerCaption builds "v<version> (<build>) ·
// Linux <system version>" from the three environment strings.
TEST(FeedbackFormStateTest, Texts) {
    EXPECT_EQ(FeedbackFormState::thanksText(FeedbackType::question),
              QStringLiteral("Thanks \u2014 your question was sent."));
    EXPECT_EQ(FeedbackFormState::thanksText(FeedbackType::feature),
              QStringLiteral("Thanks \u2014 your feature request was sent."));
    EXPECT_EQ(FeedbackFormState::headerCaption({"2.1", "87", "6.1.0"}),
              QStringLiteral("v2.1 (87) \u00b7 Linux 6.1.0"));
}

} // namespace
