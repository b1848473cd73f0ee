#pragma once

#include <QMutex>
#include <QString>

#include <optional>

// The plain-text diagnostic log "diagnostic.log" in the application's data
// folder, with one older generation "diagnostic.log.1" beside it. Each run
// that uses it starts with a banner line naming the version; every line is
// "[" + UTC time with milliseconds + "] " + message. The file is rotated once
// it has reached 1,000,000 bytes, before the next line.
//
// Lines are only ever appended: a log that exists is never truncated or
// replaced by a write, whatever error a write meets. The log is never written
// through a symbolic link: a link, pipe or folder at its name is renamed to
// "diagnostic.log.moved-<UUID>" and a new log begun. Control characters in a
// message are written escaped, so every message is one line. Failures are
// silent, as nobody could be told about them anyway.
class DiagnosticLogger {
public:
    static constexpr qint64 rotationSize = 1'000'000;
    // The dynamic property of the application object that holds the build
    // number shown in the banner, next to QCoreApplication::applicationVersion().
    static constexpr const char* buildVersionProperty = "buildVersion";

    // The process-wide log in the application's data folder, made on first use.
    static DiagnosticLogger& shared();

    // Logs to the given file (tests), or to the data folder when none is
    // given; logging is off when no data folder can be found. Writes the
    // banner as its first line.
    explicit DiagnosticLogger(const std::optional<QString>& logFilePath = std::nullopt);
    DiagnosticLogger(const DiagnosticLogger&) = delete;
    DiagnosticLogger& operator=(const DiagnosticLogger&) = delete;

    const std::optional<QString>& logFilePath() const { return m_logFilePath; }

    // Appends one line.
    void log(const QString& message);
    // The last `count` non-empty lines of the current file joined with "\n";
    // nothing when count < 1, or the file is missing, unreadable, not UTF-8
    // or holds no line.
    std::optional<QString> recentLines(qint64 count) const;

    // "1.4.2 (57)", with "?" for an unknown part.
    static QString appVersionString();
    static QString appVersionString(const std::optional<QString>& version,
                                    const std::optional<QString>& build);

private:
    void rotateIfNeeded();

    std::optional<QString> m_logFilePath;
    mutable QMutex m_mutex;
};
