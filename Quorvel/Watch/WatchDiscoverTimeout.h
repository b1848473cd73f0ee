#pragma once

#include <QObject>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Races a folder read against a pause: the caller gets the read's result, or
// nothing when the pause ended first. A read that loses is not cancelled: it
// runs on to its end (this helper, not the caller, keeps it alive), its
// result is dropped, and its completion still runs then, exactly once, so a
// budget token released there stays taken for as long as the read runs.
// Both racers report on the GUI thread, so the one-answer gate is a flag.
namespace WatchDiscoverTimeout {

// Waits a number of seconds.
using Sleep = std::function<QCoro::Task<>(double seconds)>;

// The pause of a time-out: negative and NaN wait nothing, and the wait is
// capped at a day, so no value can overflow a timer.
std::chrono::milliseconds pauseFor(double seconds);
// Waits pauseFor(seconds).
QCoro::Task<> defaultSleep(double seconds);

// Announces that one of the two racers answered.
class Gate : public QObject {
    Q_OBJECT
public:
    bool claimed = false;
    // The first claim wins; later ones are refused.
    bool claim() {
        if (claimed) {
            return false;
        }
        claimed = true;
        return true;
    }
signals:
    void answered();
};

namespace Detail {

template <typename T> struct Race {
    Gate gate;
    std::optional<T> result;
};

template <typename T>
QCoro::Task<> runOperation(std::shared_ptr<Race<T>> race, std::function<QCoro::Task<T>()> operation,
                           std::function<void()> completed) {
    auto task = operation();
    T value = co_await std::move(task);
    if (completed) {
        completed();
    }
    if (race->gate.claim()) {
        race->result = std::move(value);
        emit race->gate.answered();
    }
}

template <typename T>
QCoro::Task<> runSleeper(std::shared_ptr<Race<T>> race, Sleep sleep, double seconds) {
    auto task = sleep(seconds);
    co_await std::move(task);
    if (race->gate.claim()) {
        emit race->gate.answered();
    }
}

} // namespace Detail

} // namespace WatchDiscoverTimeout

// The operation's result, or nothing when `seconds` passed first.
// `completed` runs on the GUI thread once the operation has really ended,
// before its result reaches the caller when it wins.
template <typename T>
QCoro::Task<std::optional<T>> withDiscoverTimeout(double seconds, WatchDiscoverTimeout::Sleep sleep,
                                                  std::function<void()> completed,
                                                  std::function<QCoro::Task<T>()> operation) {
    using namespace WatchDiscoverTimeout::Detail;
    auto race = std::make_shared<Race<T>>();
    // Both racers run on by themselves; each holds the race until it ends.
    runSleeper<T>(race, std::move(sleep), seconds);
    runOperation<T>(race, std::move(operation), std::move(completed));
    while (!race->gate.claimed) {
        co_await qCoro(&race->gate, &WatchDiscoverTimeout::Gate::answered);
    }
    co_return std::move(race->result);
}
