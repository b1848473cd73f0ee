/*
 * Builds test media on disk: clips made by ffmpeg from lavfi test sources, cached for the run
 * under a hash of their arguments, then copied into the fixture's temporary folder at the relative
 * path asked for. makeClip goes through cachedClip, which calls runTool; makeClipWithSidecar adds
 * an SRT beside a clip, and copySharedMedia copies named files from a shared media folder. Copies
 * get owner read-write permissions so tests may change them. Failures are reported through gtest
 * and give an empty path instead of stopping the test.
 */
#include "MediaFixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>

#include <gtest/gtest.h>

#include <memory>

namespace QuorvelTest {

namespace {

QTemporaryDir& cacheDir() {
    // Made on first use and shared by every fixture in the process, so each distinct clip is
    // generated at most once per run.
    static QTemporaryDir dir;
    return dir;
}

QMutex& cacheMutex() {
    // Held across the whole lookup and generation, so two threads asking for the same clip never
    // run ffmpeg on one file at once.
    static QMutex mutex;
    return mutex;
}

QStringList clipArguments(const ClipSpec& spec, const QString& output) {
    // Three fixed decimals give equal lengths the same text, and so the same cache key: 2 seconds
    // becomes "2.000".
    const QString seconds = QString::number(spec.seconds, 'f', 3);
    QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                     QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                     QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("%1=size=%2x%3:rate=%4:duration=%5")
                         .arg(spec.pattern)
                         .arg(spec.width)
                         .arg(spec.height)
                         .arg(spec.frameRate, seconds)};
    if (spec.audio) {
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("sine=frequency=440:sample_rate=%1:duration=%2")
                    .arg(spec.audioSampleRate)
                    .arg(seconds);
    }
    args << QStringLiteral("-c:v") << spec.videoCodec;
    // The preset is added only for libx264; other codecs get their defaults.
    if (spec.videoCodec == QLatin1String("libx264")) {
        args << QStringLiteral("-preset") << QStringLiteral("ultrafast");
    }
    args << QStringLiteral("-pix_fmt") << spec.pixelFormat;
    if (spec.audio) {
        args << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-ac")
             << QString::number(spec.audioChannels);
    }
    if (spec.timecode) {
        args << QStringLiteral("-timecode") << *spec.timecode;
    }
    if (spec.creationTime) {
        args << QStringLiteral("-metadata")
             << QStringLiteral("creation_time=%1").arg(*spec.creationTime);
    }
    // The output path goes last, after every option.
    args << spec.extraArgs << output;
    return args;
}

} // namespace

MediaFixture::MediaFixture() {
    EXPECT_TRUE(m_dir.isValid()) << "could not create a temporary folder";
}

QString MediaFixture::path(const QString& relative) const {
    return QDir(root()).filePath(relative);
}

QString MediaFixture::makeFolder(const QString& relativePath) {
    const QString target = path(relativePath);
    EXPECT_TRUE(QDir().mkpath(target)) << "could not create " << target.toStdString();
    return target;
}

QString MediaFixture::cachedClip(const ClipSpec& spec, const QString& extension) {
    QMutexLocker locker(&cacheMutex());
    const QString ext = extension.toLower();
    // Hashing the arguments with the extension as the output makes the key depend on the spec and
    // container, not on the final path; the NUL separator keeps ["a","bc"] and ["ab","c"] apart.
    const QByteArray key =
        QCryptographicHash::hash(clipArguments(spec, ext).join(QChar(0)).toUtf8(),
                                 QCryptographicHash::Sha1)
            .toHex();
    const QString cached = cacheDir().filePath(QString::fromLatin1(key) + QLatin1Char('.') + ext);
    if (QFileInfo::exists(cached)) {
        return cached;
    }
    // ffmpeg writes to a side file that is renamed only on success, so the cached name exists only
    // for a finished clip; the extension stays last so ffmpeg can pick the container from it.
    const QString partial = cached + QStringLiteral(".part.") + ext;
    int exitCode = -1;
    runTool(ffmpegPath(), clipArguments(spec, partial), &exitCode);
    // A failed run or rename removes the side file, so the next request tries again.
    if (exitCode != 0 || !QFile::rename(partial, cached)) {
        QFile::remove(partial);
        ADD_FAILURE() << "ffmpeg could not make a fixture clip";
        return {};
    }
    return cached;
}

QString MediaFixture::makeClip(const QString& relativePath, const ClipSpec& spec) {
    const QString target = path(relativePath);
    QDir().mkpath(QFileInfo(target).absolutePath());
    // The extension comes from the target and is lowercased in cachedClip, so "DJI_0001.MP4" and
    // "x.mp4" share one cached clip.
    const QString source = cachedClip(spec, QFileInfo(target).suffix());
    if (source.isEmpty()) {
        return {};
    }
    // Removed first, since QFile::copy does not overwrite an existing file.
    QFile::remove(target);
    if (!QFile::copy(source, target)) {
        ADD_FAILURE() << "could not copy a fixture clip to " << target.toStdString();
        return {};
    }
    QFile(target).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                 QFile::ReadOther);
    return target;
}

QString MediaFixture::makeClipWithSidecar(const QString& relativePath, const QByteArray& sidecar,
                                          const ClipSpec& spec) {
    const QString clip = makeClip(relativePath, spec);
    const QFileInfo info(path(relativePath));
    // The sidecar takes the clip's complete base name: "a/DJI_0001.MP4" gets "a/DJI_0001.SRT"; it
    // is written even when the clip failed.
    const QString srt = QDir(info.path()).filePath(info.completeBaseName() + QStringLiteral(".SRT"));
    QFile file(srt);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(sidecar);
    return clip;
}

QString MediaFixture::writeFile(const QString& relativePath, const QByteArray& contents) {
    const QString target = path(relativePath);
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile file(target);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        << "could not write " << target.toStdString();
    file.write(contents);
    return target;
}

QString MediaFixture::copySharedMedia(const QString& name, const QString& relativePath) {
    const QString source = QDir(sharedMediaDir()).filePath(name);
    const QString target = path(relativePath);
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile::remove(target);
    EXPECT_TRUE(QFile::copy(source, target)) << "could not copy shared media " << name.toStdString();
    // The shared media is read-only; the copy must be ours to change.
    QFile(target).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                 QFile::ReadOther);
    return target;
}

QString MediaFixture::sharedMediaDir() {
    const QString fromEnv = qEnvironmentVariable("QUORVEL_SHARED_MEDIA");
    // The environment variable wins only when it names an existing folder; otherwise the built-in
    // folder is used.
    if (!fromEnv.isEmpty() && QFileInfo(fromEnv).isDir()) {
        return QDir(fromEnv).absolutePath();
    }
    return QDir(QStringLiteral(QUORVEL_SHARED_MEDIA_DIR)).absolutePath();
}

QString MediaFixture::ffmpegPath() { return QStringLiteral("/usr/bin/ffmpeg"); }
QString MediaFixture::ffprobePath() { return QStringLiteral("/usr/bin/ffprobe"); }

QByteArray MediaFixture::runTool(const QString& program, const QStringList& arguments,
                                 int* exitCode) {
    QProcess process;
    // Standard input is the null device, so the tool never waits on the console.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    // Ten seconds to start and up to two minutes to finish.
    if (!process.waitForStarted(10000)) {
        ADD_FAILURE() << "could not start " << program.toStdString();
        if (exitCode) {
            *exitCode = -1;
        }
        return {};
    }
    process.waitForFinished(120000);
    const int code =
        process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    if (exitCode) {
        *exitCode = code;
    }
    if (code != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: "
                      << process.readAllStandardError().left(2000).toStdString();
        return {};
    }
    return process.readAllStandardOutput();
}

} // namespace QuorvelTest
