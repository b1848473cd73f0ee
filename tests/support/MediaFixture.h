#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

namespace QuorvelTest {

// What a generated clip looks like. The defaults make a 1 s, 160x90, 30 fps
// H.264 clip without audio: tiny, quick to make, and join-compatible with
// every other clip made from the same spec.
struct ClipSpec {
    double seconds = 1.0;
    int width = 160;
    int height = 90;
    QString frameRate = QStringLiteral("30"); // ffmpeg rate text, e.g. "30000/1001"
    QString pixelFormat = QStringLiteral("yuv420p");
    QString videoCodec = QStringLiteral("libx264");
    bool audio = false;
    int audioSampleRate = 48000;
    int audioChannels = 2;
    std::optional<QString> timecode;     // "HH:MM:SS:FF", written as a tmcd track
    std::optional<QString> creationTime; // ISO 8601, written as creation_time metadata
    QString pattern = QStringLiteral("testsrc"); // lavfi video source
    QStringList extraArgs;                       // appended before the output path

    bool operator==(const ClipSpec&) const = default;
};

// A temporary card or folder with real camera files in it. Clips are made by
// the real ffmpeg (cached per clip description for the life of the test process) and
// copied into place under any camera file name.
class MediaFixture {
public:
    MediaFixture();

    bool isValid() const { return m_dir.isValid(); }
    QString root() const { return m_dir.path(); }
    QString path(const QString& relative) const;

    // Writes a clip at root/relativePath, creating folders; returns its absolute path.
    // A failure to make the clip is a fatal test failure (the returned path is empty).
    QString makeClip(const QString& relativePath, const ClipSpec& spec = {});
    // Writes a clip and a "<stem>.SRT" sidecar with the given text beside it.
    QString makeClipWithSidecar(const QString& relativePath, const QByteArray& sidecar,
                                const ClipSpec& spec = {});
    QString writeFile(const QString& relativePath, const QByteArray& contents);
    QString makeFolder(const QString& relativePath);
    // Copies a file from the shared camera media (see sharedMediaDir) into the fixture.
    QString copySharedMedia(const QString& name, const QString& relativePath);

    static QString sharedMediaDir();
    static QString ffmpegPath();
    static QString ffprobePath();
    // Builds (or reuses) the clip for a spec in the process-wide cache.
    static QString cachedClip(const ClipSpec& spec, const QString& extension);
    // Runs a tool and returns its standard output; empty and a test failure on a non-zero exit.
    static QByteArray runTool(const QString& program, const QStringList& arguments,
                              int* exitCode = nullptr);

private:
    QTemporaryDir m_dir;
};

} // namespace QuorvelTest
