#pragma once

// Waiting for a coroutine from plain code, for tests and benchmarks only:
// the application itself never blocks on a task. Header only.

#include <QEventLoop>

#include <qcoro/qcorotask.h>

#include <optional>

namespace QuorvelTest {

// Runs the event loop until the task ends and returns its value (Result has no
// empty state, which QCoro::waitFor needs).
template <typename T> T finish(QCoro::Task<T> task) {
    std::optional<T> out;
    QEventLoop loop;
    auto done = task.then([&out, &loop](T value) {
        out.emplace(std::move(value));
        loop.quit();
    });
    if (!out) {
        loop.exec();
    }
    return std::move(*out);
}

} // namespace QuorvelTest
