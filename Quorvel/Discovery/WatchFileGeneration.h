#pragma once

#include "Core/FileStabilityGate.h"

#include <QString>

#include <optional>

// What a file looked like at one moment: its size and modification date, and
// which file on which volume it was ("<st_dev>:<st_ino>"). A file swapped for
// another of the same size and date still differs by its identifier.
struct WatchFileGeneration {
    FileStabilityGate::Sample sample;
    std::optional<QString> identifier;

    bool operator==(const WatchFileGeneration&) const = default;
};
