/*
 * Collects the version facts sent with a report. The application version comes from
 * QCoreApplication, the build from its dynamic "buildVersion" property, and the system version
 * from the kernel release cut to three numbers. Empty values are replaced by "?".
 */
#include "FeedbackEnvironment.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSysInfo>
#include <QVariant>

namespace {

QString orQuestionMark(const QString& text) {
    return text.isEmpty() ? QStringLiteral("?") : text;
}

} // namespace

FeedbackEnvironment FeedbackEnvironment::current() {
    QString build;
    if (const QCoreApplication* app = QCoreApplication::instance()) {
        const QVariant value = app->property("buildVersion");
        // Only a string or byte-array property value is used. Any other value, or no application
        // object, leaves the build empty, so it is shown as "?".
        if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray) {
            build = value.toString();
        }
    }
    return {orQuestionMark(QCoreApplication::applicationVersion()), orQuestionMark(build),
            systemVersion(QSysInfo::kernelVersion())};
}

QString FeedbackEnvironment::systemVersion(const QString& kernelRelease) {
    static const QRegularExpression leading(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
    const QRegularExpressionMatch match = leading.match(kernelRelease);
    QStringList numbers;
    for (int i = 1; i <= 3; ++i) {
        const QString part = match.hasMatch() ? match.captured(i) : QString();
        // toULongLong drops leading zeros, and a missing group is written as 0. So "05.10" gives
        // "5.10.0", and "abc", which does not match, gives "0.0.0".
        numbers.append(part.isEmpty() ? QStringLiteral("0") : QString::number(part.toULongLong()));
    }
    return numbers.join(QLatin1Char('.'));
}

QString FeedbackEnvironment::versionString() const {
    return appVersion + QStringLiteral(" (") + build + QLatin1Char(')');
}
