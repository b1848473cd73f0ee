#pragma once

#include "Core/Result.h"
#include "Media/PosixError.h"

#include <QByteArray>
#include <QDir>
#include <QString>

// A temporary file under a fresh "<prefix><UUID><suffix>" name, created
// exclusively (O_CREAT | O_EXCL | O_NOFOLLOW, mode 0600): an existing name,
// or a symbolic link planted in a shared temporary folder, is never opened.
// The owner removes the file when it goes away, on every path.
class ExclusiveTempFile {
public:
    // Creates the file with the given contents in the folder (the system's
    // temporary folder unless one is given).
    static Result<ExclusiveTempFile, PosixError> create(const QString& prefix,
                                                        const QString& suffix = {},
                                                        const QByteArray& contents = {},
                                                        const QString& folder = QDir::tempPath());

    ExclusiveTempFile(ExclusiveTempFile&& other) noexcept;
    ExclusiveTempFile& operator=(ExclusiveTempFile&& other) noexcept;
    ExclusiveTempFile(const ExclusiveTempFile&) = delete;
    ExclusiveTempFile& operator=(const ExclusiveTempFile&) = delete;
    ~ExclusiveTempFile();

    const QString& path() const { return m_path; }
    // Removes the file now (also done by the destructor).
    void remove();

private:
    explicit ExclusiveTempFile(QString path) : m_path(std::move(path)) {}
    QString m_path;
};
