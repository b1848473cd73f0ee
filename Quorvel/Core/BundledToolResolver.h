#pragma once

#include <QString>

#include <optional>

// Finds the ffmpeg and ffprobe executables that every media operation runs.
//
// The application folder is the folder of the running executable. The search
// order is:
//   1. <application folder>/Helpers/<name>, when it is an executable file;
//   2. <application folder>/Resources/<name>, the application's own resource
//      folder, returned as found (no executable test);
//   3. /opt/homebrew/bin/<name>, /usr/local/bin/<name>, /usr/bin/<name>, the
//      first executable file.
// The search path of the environment and the working directory are never
// consulted, so nothing outside these folders can stand in for a tool.
// Nothing is cached: a tool added or removed while the application runs is
// seen at the next call. Stateless apart from the test override below; safe
// from any thread.
//
// Tests that need a misbehaving tool (an exit code, a hang, huge output) put
// a small script at <dir>/Helpers/ffmpeg (mode 0755) in a temporary folder and
// call BundledToolResolver::setApplicationDirectoryOverride(dir), or hold a
// BundledToolResolver::ScopedApplicationDirectory for the test's duration.
// The override is process-wide.
class BundledToolResolver {
public:
    enum class Tool { ffmpeg, ffprobe };

    // "ffmpeg" or "ffprobe".
    static QString fileName(Tool tool);

    // The executable to run, or nothing when no location holds the tool.
    std::optional<QString> url(Tool tool) const;
    // The last step of url(): the well-known system folders only.
    std::optional<QString> systemToolURL(Tool tool) const;

    // The folder searched for Helpers/ and Resources/: the executable's folder
    // unless a test override is set.
    static QString applicationDirectory();
    // An empty path restores the executable's folder.
    static void setApplicationDirectoryOverride(const QString& directory);

    // Sets the override for its lifetime and restores the previous one after.
    class ScopedApplicationDirectory {
    public:
        explicit ScopedApplicationDirectory(const QString& directory);
        ~ScopedApplicationDirectory();
        ScopedApplicationDirectory(const ScopedApplicationDirectory&) = delete;
        ScopedApplicationDirectory& operator=(const ScopedApplicationDirectory&) = delete;

    private:
        QString m_previous;
    };

    bool operator==(const BundledToolResolver&) const = default;
};
