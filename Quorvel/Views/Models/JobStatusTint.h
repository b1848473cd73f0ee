#pragma once

#include "Views/Models/Palette.h"

class JobStatus;
class VerificationStatus;

// The colour of a queue row's status label: waiting and stopped jobs are
// secondary text, work in progress and a join whose verification has not
// finished amber, a join that passed (with or without a warning) green, and
// any failure, of the join or of its verification, red.
Palette::Role jobStatusTint(const JobStatus& status, const VerificationStatus& verification);
