#include "Media/PosixError.h"

#include <cerrno>
#include <cstring>

PosixError PosixError::fromErrno(int value) {
    // strerrorname_np answers null for values that name no error.
    if (value <= 0 || ::strerrorname_np(value) == nullptr) {
        return PosixError{EIO};
    }
    return PosixError{value};
}

QString PosixError::message() const {
    return QString::fromLocal8Bit(::strerror(code));
}
