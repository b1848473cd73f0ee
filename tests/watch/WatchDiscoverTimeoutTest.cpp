/*
 * Tests withDiscoverTimeout, which races a discovery read against a time-out, together with the
 * WatchDiscoveryBudget that hands out read tokens. TimedRead takes a token, runs a read that
 * answers 42 after a delay, and releases the token from the completion callback, logging whether
 * "completed" or "answered" came first. A read that beats the time-out completes before the caller
 * gets its value; one that loses gives nullopt at once and keeps its token until the read really
 * ends. The file also checks how pauseFor turns seconds into milliseconds and the limit of two
 * tokens.
 */
#include "Watch/WatchDiscoverTimeout.h"
#include "TaskWait.h"
#include "Watch/WatchDiscoveryBudget.h"
#include "WatchTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace std::chrono_literals;

QCoro::Task<int> answerAfter(std::chrono::milliseconds delay, int value) {
    co_await QCoro::sleepFor(delay);
    co_return value;
}

// A read under the budget and the time-out, as a coordinator runs it.
struct TimedRead {
    std::shared_ptr<WatchDiscoveryBudget> budget = std::make_shared<WatchDiscoveryBudget>();
    QStringList order;
    QUuid token;

    std::optional<int> run(double seconds, std::chrono::milliseconds readTakes) {
        token = *budget->acquire();
        auto task = withDiscoverTimeout<int>(
            seconds, &WatchDiscoverTimeout::defaultSleep,
            [this, budget = budget, token = token] {
                order.append("completed");
                budget->release(token);
            },
            [readTakes] { return answerAfter(readTakes, 42); });
        const std::optional<int> result = QuorvelTest::finish(std::move(task));
        order.append("answered");
        return result;
    }
};

} // namespace

TEST(WatchDiscoverTimeout, ReadBeforeTheTimeOut) {
    TimedRead read;
    EXPECT_EQ(read.run(5.0, 10ms), 42);
    EXPECT_EQ(read.order, (QStringList{"completed", "answered"}));
    EXPECT_TRUE(read.budget->workers().isEmpty());
}

TEST(WatchDiscoverTimeout, ReadAfterTheTimeOutKeepsItsTokenUntilItEnds) {
    // A zero, negative or NaN time-out gives up at once, like the 0.05 s one does against a 200 ms
    // read.
    for (double seconds : {0.05, 0.0, -1.0, std::nan("")}) {
        TimedRead read;
        EXPECT_EQ(read.run(seconds, 200ms), std::nullopt) << seconds;
        EXPECT_EQ(read.order, QStringList{"answered"}) << seconds;
        EXPECT_TRUE(read.budget->workers().contains(read.token)) << "still reading";
        // Keeps the event loop running until the late read ends and its callback releases the
        // token.
        WatchTest::waitUntil([&] { return read.order.size() == 2; }, 5000);
        EXPECT_EQ(read.order, (QStringList{"answered", "completed"})) << "completed once, later";
        EXPECT_TRUE(read.budget->workers().isEmpty());
    }
}

TEST(WatchDiscoverTimeout, PausesAreFlooredAndCapped) {
    using WatchDiscoverTimeout::pauseFor;
    // Examples: 0.75 s gives 750 ms; zero, negative values and NaN give 0; 1e300 and infinity are
    // capped at 24 hours.
    EXPECT_EQ(pauseFor(90.0), 90'000ms);
    EXPECT_EQ(pauseFor(0.75), 750ms);
    EXPECT_EQ(pauseFor(0), 0ms);
    EXPECT_EQ(pauseFor(-5), 0ms);
    EXPECT_EQ(pauseFor(std::nan("")), 0ms);
    EXPECT_EQ(pauseFor(1e300), std::chrono::milliseconds(std::chrono::hours(24)));
    EXPECT_EQ(pauseFor(std::numeric_limits<double>::infinity()),
              std::chrono::milliseconds(std::chrono::hours(24)));
}

TEST(WatchDiscoveryBudget, TwoTokensAtOnce) {
    WatchDiscoveryBudget budget;
    const auto a = budget.acquire();
    const auto b = budget.acquire();
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    // A third acquire fails while two tokens are out.
    EXPECT_EQ(budget.acquire(), std::nullopt);
    budget.release(QUuid::createUuid());
    EXPECT_TRUE(budget.isFull()) << "a token never acquired changes nothing";
    budget.release(*a);
    // Releasing the same token twice frees only one place, leaving one worker.
    budget.release(*a);
    EXPECT_EQ(budget.workers().size(), 1);
    EXPECT_TRUE(budget.acquire().has_value());
}
