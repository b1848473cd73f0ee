/*
 * Maps a job's run state to a palette role and, only for a completed job, its verification state.
 * The first switch returns for every state except completed, which falls through to the second
 * switch.
 */
#include "Views/Models/JobStatusTint.h"

#include "Core/JobStatus.h"
#include "Core/VerificationStatus.h"

Palette::Role jobStatusTint(const JobStatus& status, const VerificationStatus& verification) {
    using Role = Palette::Role;
    switch (status.type()) {
    case JobStatus::Type::pending:
    case JobStatus::Type::cancelled:
        return Role::textSecondary;
    case JobStatus::Type::preparing:
    case JobStatus::Type::active:
        return Role::amber;
    case JobStatus::Type::failed:
        return Role::red;
    case JobStatus::Type::completed:
        // Only completed reaches the verification switch, so verification never changes the tint
        // of a job that is still running.
        break;
    }
    switch (verification.type()) {
    case VerificationStatus::Type::verified:
    case VerificationStatus::Type::warning:
        return Role::green;
    case VerificationStatus::Type::unverified:
    case VerificationStatus::Type::verifying:
        return Role::amber;
    case VerificationStatus::Type::failed:
        return Role::red;
    }
    // Reached only if the verification type matches none of the cases above.
    return Role::textSecondary;
}
