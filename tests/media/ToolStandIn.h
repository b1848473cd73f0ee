#pragma once

#include "Core/BundledToolResolver.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace QuorvelTest {

// A misbehaving tool for the failures the real ffmpeg or ffprobe will not give
// on demand: a shell script installed as Helpers/<name> of a temporary
// application folder, which the tool locator finds first while this lives.
class ToolStandIn {
public:
    ToolStandIn(const QString& name, const QByteArray& script) {
        const QString helpers = m_dir.filePath(QStringLiteral("Helpers"));
        QDir().mkpath(helpers);
        QFile file(helpers + QLatin1Char('/') + name);
        if (file.open(QIODevice::WriteOnly)) {
            file.write("#!/bin/sh\n" + script);
            file.close();
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        m_scope = std::make_unique<BundledToolResolver::ScopedApplicationDirectory>(m_dir.path());
    }

    QString path(const QString& relative) const { return m_dir.filePath(relative); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<BundledToolResolver::ScopedApplicationDirectory> m_scope;
};

} // namespace QuorvelTest
