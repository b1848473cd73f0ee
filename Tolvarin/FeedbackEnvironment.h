#pragma once

#include <QString>

// The application and system versions sent with every report and shown in
// the form's header.
struct FeedbackEnvironment {
    QString appVersion;
    QString build;
    QString osVersion;

    bool operator==(const FeedbackEnvironment&) const = default;

    // The application's version and its "buildVersion" property ("?" when
    // empty), and the first three numbers of the kernel release.
    static FeedbackEnvironment current();
    // "6.1.0-18-amd64" gives "6.1.0"; missing numbers are written as 0.
    static QString systemVersion(const QString& kernelRelease);

    // "2.1 (87)".
    QString versionString() const;
};
