#pragma once

#include <QObject>
#include <QString>

#include <optional>

// Decides which folder the job queue stages its work in: the custom folder
// named by the setting "Quorvel.customTempDirectoryPath" while that folder is
// usable, else the system's temporary folder. The application never writes the
// setting; it is read once per run, and removed when it names an unusable
// folder at that reading.
class TempDirectoryManager : public QObject {
    Q_OBJECT

public:
    static constexpr const char* settingsKey = "Quorvel.customTempDirectoryPath";

    // The process-wide instance, made on first use (on the GUI thread) and never released.
    static TempDirectoryManager& shared();

    // Reads the setting once; the application uses shared() only.
    explicit TempDirectoryManager(QObject* parent = nullptr);

    // The custom folder accepted at start-up; it never changes afterwards.
    const std::optional<QString>& customTempDirectory() const { return m_customTempDirectory; }

    // The folder to use now. A custom folder that stops being usable (an
    // ejected disk, changed permissions) is passed over while it stays so, and
    // used again once it is back; the setting is kept.
    QString effectiveTempDirectory() const;

    // An existing directory that this process may create files in.
    static bool isUsableDirectory(const QString& path);

signals:
    // Declared for observers; the value is decided once in the constructor.
    void customTempDirectoryChanged();

private:
    std::optional<QString> m_customTempDirectory;
};
