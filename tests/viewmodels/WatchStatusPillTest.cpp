/*
 * Checks the label and palette tint the watch status pill derives from a coordinator status and
 * the watch's enabled flag, one table row per case.
 */
#include "Views/Models/WatchStatusPill.h"

#include <gtest/gtest.h>

namespace {

using Status = WatchFolderCoordinator::Status;
using Palette::Role;

TEST(WatchStatusPill, LabelAndTintForEveryState) {
    struct Case {
        Status status;
        bool enabled;
        QString label;
        Role tint;
    };
    // A disabled watch reads OFF whatever its status; watching(n) reads WATCHING for n of zero or
    // below and SETTLING n above zero, while queued always shows its count, even 0.
    const Case cases[] = {
        {Status::queued(2), false, "OFF", Role::textTertiary},
        {Status::discoveryStalled(), false, "OFF", Role::textTertiary},
        {Status::watching(0), true, "WATCHING", Role::green},
        {Status::watching(-1), true, "WATCHING", Role::green},
        {Status::watching(1), true, "SETTLING 1", Role::amber},
        {Status::watching(12), true, "SETTLING 12", Role::amber},
        {Status::queued(3), true, "QUEUED 3", Role::accent},
        {Status::queued(0), true, "QUEUED 0", Role::accent},
        {Status::queued(1234), true, "QUEUED 1234", Role::accent},
        {Status::idle(), true, "WAITING", Role::textTertiary},
        {Status::outputUnavailable(), true, "OUTPUT UNAVAILABLE", Role::amber},
        {Status::historyUnavailable(), true, "HISTORY UNAVAILABLE", Role::amber},
        {Status::discoveryStalled(), true, "DISCOVERY STALLED", Role::amber},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label.toStdString());
        EXPECT_EQ(WatchStatusPill::label(c.status, c.enabled), c.label);
        EXPECT_EQ(WatchStatusPill::tint(c.status, c.enabled), c.tint);
    }
}

} // namespace
