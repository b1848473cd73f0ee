#pragma once

#include "../queue/QueueTestSupport.h"
#include "App/ConversionViewModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QSignalSpy>
#include <QTest>

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <memory>

namespace AppTest {

// A clip of one second under the given stem in the folder.
inline DJIClip clip(const QString& folder, const QString& stem, double seconds = 1.0) {
    DJIClip c;
    c.id = QUuid::createUuid();
    c.stem = stem;
    c.videoFilePath = folder + QLatin1Char('/') + stem + QStringLiteral(".MP4");
    c.durationValue = qint64(seconds * 1000);
    c.durationTimescale = 1000;
    return c;
}

// A recording of the stems, numbered as discovery numbers it.
inline RecordGroup group(const QString& folder, qint64 index, const QStringList& stems,
                         double seconds = 1.0) {
    RecordGroup g;
    g.groupIndex = index;
    for (const QString& stem : stems) {
        g.clips.append(clip(folder, stem, seconds));
    }
    g.groupType = stems.size() > 1 ? RecordGroup::GroupType::split : RecordGroup::GroupType::single;
    return g;
}

// The scan's answer for a folder: fixed groups (fresh clip ids at every scan,
// as discovery makes them), optionally after a pause.
struct FakeCard {
    QList<RecordGroup> groups;
    QStringList skipped;
    QList<ClipParseError> errors;
    QHash<QString, qint64> sizes; // video path -> size the scan recorded
    int delayMs = 0;
};

using Cards = std::shared_ptr<QHash<QString, FakeCard>>;

inline QCoro::Task<DJIFolderReader::Discovery> fakeDiscover(Cards cards, QString folder) {
    const FakeCard card = cards->value(folder);
    if (card.delayMs > 0) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(card.delayMs));
    }
    DJIFolderReader::Discovery discovery;
    for (RecordGroup g : card.groups) {
        for (DJIClip& c : g.clips) {
            c.id = QUuid::createUuid();
        }
        discovery.groups.append(g);
    }
    discovery.skippedNonDJI = card.skipped;
    discovery.errors = card.errors;
    for (auto it = card.sizes.begin(); it != card.sizes.end(); ++it) {
        discovery.metadataGenerations.insert(it.key(), WatchFileGeneration{{it.value(), {}}, {}});
    }
    co_return discovery;
}

// Start dates by first stem, after an optional pause.
struct FakeDates {
    QHash<QString, QDateTime> byStem;
    int delayMs = 0;
};
using Dates = std::shared_ptr<FakeDates>;

inline QCoro::Task<ConversionViewModel::StartDates> fakeWarm(Dates dates, QList<RecordGroup> groups,
                                                             std::optional<QDateTime>, QTimeZone) {
    const FakeDates copy = *dates;
    if (copy.delayMs > 0) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(copy.delayMs));
    }
    ConversionViewModel::StartDates out;
    for (const RecordGroup& g : groups) {
        const QString stem = g.clips.first().stem;
        out.insert(g.id(), copy.byStem.contains(stem) ? std::optional(copy.byStem.value(stem))
                                                      : std::nullopt);
    }
    co_return out;
}

// A view model over a real queue in a temporary folder and fake cards.
struct ViewModelFixture {
    QueueTest::Fixture queueFixture;
    std::unique_ptr<QueueManager> queue = queueFixture.open();
    Cards cards = std::make_shared<QHash<QString, FakeCard>>();
    Dates dates = std::make_shared<FakeDates>();
    std::unique_ptr<ConversionViewModel> vm;

    ViewModelFixture() {
        Cards c = cards;
        Dates d = dates;
        vm = std::make_unique<ConversionViewModel>(
            *queue, [c](QString folder) { return fakeDiscover(c, folder); },
            [d](QList<RecordGroup> groups, std::optional<QDateTime> o, QTimeZone z) {
                return fakeWarm(d, groups, o, z);
            });
        vm->setCalendar(QTimeZone::utc());
    }

    // Scans the folder and waits until its task has ended.
    bool scan(const QString& folder) {
        QSignalSpy done(vm.get(), &ConversionViewModel::scanTaskFinished);
        vm->scan(folder);
        const quint64 generation = vm->scanGeneration();
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 5000) {
            for (const auto& args : done) {
                if (args.at(0).toULongLong() == generation) {
                    return true;
                }
            }
            done.wait(50);
        }
        return false;
    }
};

inline QStringList namesOf(const QList<RecordGroup>& groups) {
    QStringList out;
    for (const RecordGroup& g : groups) {
        out.append(g.displayName());
    }
    return out;
}

} // namespace AppTest
