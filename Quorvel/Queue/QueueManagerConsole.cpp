#include "Queue/QueueManager.h"

#include "Core/LogText.h"
#include "Platform/Bookmark.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QTime>

void QueueManager::log(const QString& message) {
    // Work elsewhere reaches the console through the handlers, never directly.
    Q_ASSERT(QThread::currentThread() == thread());
    // Names and tool output are outside text: a line break in a folder name
    // must not start a line of its own.
    const QString line = LogText::escapeControls(message);
    m_services.diagnosticLog(line);
    const QString time = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    const QString stamped = QLatin1Char('[') + time + QStringLiteral("] ") + line;
    m_consoleLines.append(stamped);
    emit consoleLineAppended(stamped);
    const qsizetype surplus = m_consoleLines.size() - maxConsoleLines;
    if (surplus > 0) {
        m_consoleLines.remove(0, surplus);
        emit consoleLinesDropped(int(surplus));
    }
    emit consoleChanged();
}

void QueueManager::clearConsole() {
    m_consoleLines.clear();
    emit consoleCleared();
    emit consoleChanged();
}

void QueueManager::enableSleepPrevention() {
    if (m_isSleepPrevented) {
        return;
    }
    const int handle = m_services.sleepAssertion.acquire();
    if (handle < 0) {
        return; // refused: the run goes on without it, the next run tries again
    }
    m_sleepAssertion = handle;
    m_isSleepPrevented = true;
    log(QStringLiteral("Sleep prevention enabled"));
}

void QueueManager::disableSleepPrevention() {
    if (!m_isSleepPrevented) {
        return;
    }
    m_services.sleepAssertion.release(m_sleepAssertion);
    m_isSleepPrevented = false;
    m_sleepAssertion = -1;
    log(QStringLiteral("Sleep prevention disabled"));
}

namespace {

QString standardizedFolder(const QString& folder) {
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

} // namespace

SecurityScopedAccessResult QueueManager::beginSecurityScopedAccess(const QString& folder) {
    const QString key = standardizedFolder(folder);
    if (m_accessedFolders.contains(key)) {
        return SecurityScopedAccessResult::alreadyAccessing;
    }
    if (!Bookmark::startAccessing(key)) {
        return SecurityScopedAccessResult::failed;
    }
    m_accessedFolders.insert(key);
    return SecurityScopedAccessResult::started;
}

void QueueManager::endSecurityScopedAccess(const QString& folder) {
    m_accessedFolders.remove(standardizedFolder(folder));
}
