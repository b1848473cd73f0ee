/*
 * Checks how verification is shown. seal picks the symbol, colour and help text for a status, plus
 * a flag that is set only while verifying. issues keeps a job's warning and failing checks in
 * order, and chip draws one check. sentence and canVerifyThoroughly describe and gate a further
 * byte-exact check.
 */
#include "Views/Models/VerificationPresenter.h"

#include <gtest/gtest.h>

namespace {

using namespace VerificationPresenter;
using Palette::Role;

// The detail is the label followed by " detail", so a chip can be checked for both.
VerificationCheck check(CheckSeverity severity, const char* label) {
    VerificationCheck c;
    c.severity = severity;
    c.label = QString::fromUtf8(label);
    c.detail = c.label + QStringLiteral(" detail");
    return c;
}

TEST(VerificationPresenter, SealByStatus) {
    struct Case {
        VerificationStatus status;
        bool deep;
        Seal seal;
    };
    // The deep flag changes only the verifying text, while warning and failure seals show the
    // status's own message.
    const Case cases[] = {
        {VerificationStatus::unverified(),
         false,
         {Symbol::questionmarkCircle, Role::textTertiary, "Not yet verified.", false}},
        {VerificationStatus::verifying(),
         false,
         {Symbol::circlePath, Role::amber, "Verifying output against sources…", true}},
        {VerificationStatus::verifying(),
         true,
         {Symbol::circlePath, Role::amber, "Verifying (byte-exact hash) output against sources…",
          true}},
        {VerificationStatus::verified(),
         true,
         {Symbol::checkmarkSeal, Role::green, "Verified — output matches its sources.", false}},
        {VerificationStatus::warning("Duration differs by 0.4 s"),
         false,
         {Symbol::exclamationSeal, Role::amber, "Duration differs by 0.4 s", false}},
        {VerificationStatus::failed("Packet count differs"),
         false,
         {Symbol::xmarkSeal, Role::red, "Packet count differs", false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seal.help.toStdString());
        EXPECT_EQ(seal(c.status, c.deep), c.seal);
    }
}

TEST(VerificationPresenter, IssuesKeepFlaggedChecksInOrderAsChips) {
    ConversionJob job;
    job.status = JobStatus::completed();
    // A job with no source-target result has no issues.
    EXPECT_TRUE(issues(job).isEmpty());

    SourceTargetResult result;
    result.checks = {check(CheckSeverity::warning, "duration"), check(CheckSeverity::pass, "ok"),
                     check(CheckSeverity::fail, "packets"), check(CheckSeverity::info, "note"),
                     check(CheckSeverity::warning, "drift")};
    job.sourceTargetResult = result;
    // Pass and info checks are dropped. Of the five checks, the two warnings and the failure
    // remain, in their original order.
    const QList<VerificationCheck> flagged = issues(job);
    ASSERT_EQ(flagged.size(), 3);
    EXPECT_EQ(chip(flagged[0]),
              (Chip{Symbol::exclamationTriangle, Role::amber, "duration", "duration detail"}));
    EXPECT_EQ(chip(flagged[1]),
              (Chip{Symbol::xmarkOctagon, Role::red, "packets", "packets detail"}));
    EXPECT_EQ(flagged[2].label, QStringLiteral("drift"));
    // Any severity short of a failure draws amber.
    EXPECT_EQ(chip(check(CheckSeverity::info, "i")).tint, Role::amber);
}

TEST(VerificationPresenter, SentenceAndButtonFollowARunningVerification) {
    ConversionJob job;
    job.status = JobStatus::completed();
    job.verificationStatus = VerificationStatus::verified();
    // With no flagged checks, the sentence reports none.
    EXPECT_EQ(sentence(job), QStringLiteral("No issues flagged."));
    EXPECT_TRUE(canVerifyThoroughly(job));

    job.verificationStatus = VerificationStatus::verifying();
    EXPECT_EQ(sentence(job), QStringLiteral("Checking output against sources…"));
    // A thorough check cannot start while any verification is running, deep or not.
    EXPECT_FALSE(canVerifyThoroughly(job));
    job.isDeepVerifying = true;
    EXPECT_EQ(sentence(job), QStringLiteral("Byte-exact hashing output against sources…"));
    EXPECT_FALSE(canVerifyThoroughly(job));

    job.verificationStatus = VerificationStatus::failed("f");
    job.isDeepVerifying = false;
    // A failed verification with no flagged checks still gives the no-issues sentence and allows a
    // thorough run.
    EXPECT_EQ(sentence(job), QStringLiteral("No issues flagged."));
    EXPECT_TRUE(canVerifyThoroughly(job));
}

} // namespace
