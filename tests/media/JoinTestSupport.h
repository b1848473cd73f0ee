#pragma once

#include "Media/ErrorMessage.h"
#include "Media/FFmpegWrapper.h"

#include "TaskWait.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <ostream>

// Readable QString values in test failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace QuorvelTest {

// Points the system's temporary folder at a private one for the test's
// lifetime, so a test can see exactly which temporary files were left behind.
class PrivateSystemTemp {
public:
    PrivateSystemTemp() : m_previous(qgetenv("TMPDIR")) {
        qputenv("TMPDIR", m_dir.path().toUtf8());
    }
    ~PrivateSystemTemp() {
        if (m_previous.isEmpty()) {
            qunsetenv("TMPDIR");
        } else {
            qputenv("TMPDIR", m_previous);
        }
    }
    QStringList entries() const {
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
};

// Everything a join or run reported, in arrival order.
struct Recorder {
    QStringList log;
    QList<std::pair<double, QString>> progress;
    QList<ProgressMetrics> metrics;

    FFmpegWrapper::ProgressHandler progressHandler() {
        return [this](double fraction, const QString& text) {
            progress.append({fraction, text});
        };
    }
    FFmpegWrapper::LogHandler logHandler() {
        return [this](const QString& line) {
            log.append(line);
        };
    }
    FFmpegWrapper::MetricsHandler metricsHandler() {
        return [this](const ProgressMetrics& m) {
            metrics.append(m);
        };
    }
    QStringList phases() const {
        QStringList out;
        for (const auto& [fraction, text] : progress) {
            out << text;
        }
        return out;
    }
    bool logged(const QString& prefix) const {
        return std::any_of(log.cbegin(), log.cend(),
                           [&](const QString& line) { return line.startsWith(prefix); });
    }
};


// Lets the callbacks that the runner posted to the main thread arrive.
inline void deliverPosted() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

// Folder entries that a join must never leave behind.
inline QStringList leftovers(const QString& folder) {
    QStringList out;
    for (const QString& name :
         QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (name.startsWith(".quorvel-") || name.startsWith("quorvel-concat-")) {
            out << name;
        }
    }
    return out;
}

} // namespace QuorvelTest
