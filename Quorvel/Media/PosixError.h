#pragma once

#include <QString>

// A failed system call, carried as its errno value. Values the C library does
// not know are kept as EIO, so a message is always one of the known texts.
struct PosixError {
    int code = 0;

    static PosixError fromErrno(int value);
    // The C library's text for the code, e.g. "No such file or directory".
    QString message() const;

    bool operator==(const PosixError&) const = default;
};
