/*
 * Checks jobStatusTint for every pair of job status and verification state in a table of six
 * statuses by five verification states. Only a completed job's colour depends on verification;
 * every other status has one colour in all five columns.
 */
#include "Views/Models/JobStatusTint.h"

#include "Core/JobStatus.h"
#include "Core/VerificationStatus.h"

#include <gtest/gtest.h>

namespace {

using Role = Palette::Role;

TEST(JobStatusTint, StatusAndVerificationChooseTheColour) {
    const QString m = QStringLiteral("message");
    // The column order of tints in each Case follows this array.
    const VerificationStatus verifications[] = {
        VerificationStatus::unverified(), VerificationStatus::verifying(),
        VerificationStatus::verified(), VerificationStatus::warning(m),
        VerificationStatus::failed(m)};
    // One row per status: the colour for each verification state in the order above.
    struct Case {
        JobStatus status;
        Role tints[5];
    };
    const Case cases[] = {
        {JobStatus::pending(),
         {Role::textSecondary, Role::textSecondary, Role::textSecondary, Role::textSecondary,
          Role::textSecondary}},
        {JobStatus::preparing(), {Role::amber, Role::amber, Role::amber, Role::amber, Role::amber}},
        {JobStatus::active(), {Role::amber, Role::amber, Role::amber, Role::amber, Role::amber}},
        {JobStatus::completed(), {Role::amber, Role::amber, Role::green, Role::green, Role::red}},
        {JobStatus::cancelled(),
         {Role::textSecondary, Role::textSecondary, Role::textSecondary, Role::textSecondary,
          Role::textSecondary}},
        {JobStatus::failed(m), {Role::red, Role::red, Role::red, Role::red, Role::red}},
    };
    for (const Case& c : cases) {
        for (int v = 0; v < 5; ++v) {
            // Status type and column index identify which cell of the table failed.
            SCOPED_TRACE(testing::Message() << int(c.status.type()) << " / " << v);
            EXPECT_EQ(jobStatusTint(c.status, verifications[v]), c.tints[v]);
        }
    }
}

} // namespace
