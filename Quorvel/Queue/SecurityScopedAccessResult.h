#pragma once

// The outcome of opening a job's folder for the time of a job.
enum class SecurityScopedAccessResult {
    started,          // this call opened it; the caller must end it
    alreadyAccessing, // opened earlier by another caller; nothing to end
    failed,           // the folder cannot be used; nothing to end
};
