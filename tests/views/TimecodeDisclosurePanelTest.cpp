/*
 * Tests for the queue section's per-row timecode disclosure and for the row actions near it.
 * OpenRowFixture shows a QueueSection over a view model's queue; it adds jobs by replacing the job
 * list, finds a row's rectangle and clicks its chevron. The tests open and close rows and check
 * the panel's texts. They check that the override editor writes timecodeStringOverride into the
 * queue job and that verification chips follow job updates. They also check that the seal turns
 * only while verifying and that the loader limits and drops readings, using a Gate-held coroutine.
 * Reveal is tested against a file manager object on a private D-Bus daemon.
 */
#include "ViewsTestSupport.h"

#include "Media/StreamParameterGuard.h"
#include "MediaFixture.h"
#include "Platform/FileManagerReveal.h"
#include "Views/QueueSection.h"
#include "Views/TimecodeDisclosureLoader.h"
#include "Views/TimecodeDisclosurePanel.h"
#include "Views/TimecodeField.h"

#include <QCoroSignal>
#include <QProcess>
#include <QSignalSpy>

#include "UrlRecorder.h"

#include <gtest/gtest.h>

namespace {

using QuorvelTest::ClipSpec;
using QuorvelTest::MediaFixture;

ConversionJob job(const QString& name, JobStatus status) {
    ConversionJob j;
    j.folderName = name;
    // Every job's output lies under /media/me/Out, the folder the panel and the reveal test
    // expect.
    j.destinationPathString = "/media/me/Out/" + name + ".mp4";
    j.status = std::move(status);
    j.settings.preserveTimecode = true;
    return j;
}

struct OpenRowFixture {
    AppTest::ViewModelFixture f;
    QueueManager& queue = *f.queue;
    QueueSection section{*f.vm};

    OpenRowFixture() {
        section.resize(1000, 500);
        section.show();
    }
    // The queue is given the whole list with the job appended, and the caller gets back the job's
    // id.
    QUuid add(ConversionJob j) {
        QList<ConversionJob> jobs = queue.jobs();
        jobs.append(j);
        queue.replaceJobs(jobs);
        return j.id;
    }
    // Dereferences indexOfJob, so the id must still be in the queue.
    const ConversionJob& jobOf(const QUuid& id) { return queue.jobs().at(*queue.indexOfJob(id)); }
    QRect rowRect(const QUuid& id) {
        const std::optional<int> row = section.model()->rowOf(id);
        // Gives an empty rectangle when the job has no row in the section's model.
        return row ? section.listView()->visualRect(section.model()->index(*row)) : QRect();
    }
    void clickChevron(const QUuid& id) {
        // The chevron's area is computed from the row rectangle, and the click goes to the list's
        // viewport, in whose coordinates those rectangles lie.
        QTest::mouseClick(section.listView()->viewport(), Qt::LeftButton, {},
                          QueueRowDelegate::chevronRect(rowRect(id)).center().toPoint());
    }
    // Waits up to 20 seconds until the loader holds a disclosure for the job whose applied
    // timecode equals applied; nullopt is matched by a disclosure with none.
    bool waitForDisclosure(const QUuid& id, const std::optional<QString>& applied) {
        return QTest::qWaitFor(
            [&] {
                const auto d = section.disclosures()->disclosure(id);
                return d && d->appliedTimecode == applied;
            },
            20000);
    }
};

TEST(TimecodeDisclosurePanel, OpeningARowShowsItsPanelUnderTheRow) {
    MediaFixture card;
    ClipSpec spec;
    spec.timecode = QStringLiteral("10:00:00:00");
    DJIClip clip;
    clip.id = QUuid::createUuid();
    clip.videoFilePath = card.makeClip("DCIM/DJI_0001.MP4", spec);
    clip.stem = "DJI_0001";
    // value() requires the probe of the generated clip to succeed.
    clip.streamInfo = StreamParameterGuard::probe(clip.videoFilePath).value();
    clip.creationDate = QDateTime(QDate(2024, 5, 1), QTime(12, 34, 56), QTimeZone::utc());

    OpenRowFixture s;
    ConversionJob done = job("Trip", JobStatus::completed());
    done.clips = {clip};
    const QUuid id = s.add(done);
    s.add(job("Other", JobStatus::pending()));
    // Painting the row reads its disclosure before it is ever opened.
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.section.disclosures()->disclosure(id).has_value(); },
                                20000));
    EXPECT_EQ(s.section.panel(id), nullptr);

    const int closedHeight = s.rowRect(id).height();
    s.clickChevron(id);
    ASSERT_TRUE(s.section.isOpen(id));
    TimecodeDisclosurePanel* panel = s.section.panel(id);
    ASSERT_NE(panel, nullptr);
    QTest::qWait(0);
    EXPECT_TRUE(panel->isVisible());
    // The row grows by the panel, which lies below the main line, under the name.
    const QRect row = s.rowRect(id);
    // The open row is at least its closed height plus the panel's height, and the panel lies
    // inside it, below the closed part.
    EXPECT_GE(row.height(), closedHeight + panel->height());
    EXPECT_GE(panel->geometry().top(), row.top() + closedHeight);
    EXPECT_LE(panel->geometry().bottom(), row.bottom());
    const QStringList texts = panel->visibleTexts();
    for (const char* expected : {"Source TC", "10:00:00:00", "Applied TC", "Output",
                                 "/media/me/Out", "Verify", "No issues flagged."})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected;
    // Once loaded, the panel no longer shows its "Reading timecode…" placeholder.
    EXPECT_FALSE(texts.contains("Reading timecode…"));
    EXPECT_TRUE(panel->thoroughVerifyButton()->isVisibleTo(panel));
    // The other row keeps its height and has no widgets.
    EXPECT_EQ(s.section.panel(s.queue.jobs().at(1).id), nullptr);

    // Closing drops the panel; opening again shows the kept disclosure at once.
    s.clickChevron(id);
    EXPECT_FALSE(s.section.isOpen(id));
    QTest::qWait(0);
    EXPECT_EQ(s.section.panel(id), nullptr);
    EXPECT_EQ(s.rowRect(id).height(), closedHeight);
    // Opening through setOpen shows the kept disclosure's text straight away, with no wait for a
    // new reading.
    s.section.setOpen(id, true);
    EXPECT_TRUE(s.section.panel(id)->visibleTexts().contains("10:00:00:00"));

    // A job that leaves the queue takes its open row with it.
    s.queue.removeJob(id);
    QTest::qWait(0);
    EXPECT_FALSE(s.section.isOpen(id));
}

TEST(TimecodeDisclosurePanel, OverrideSetAndRevertedReachTheQueueJob) {
    MediaFixture card;
    DJIClip clip;
    clip.id = QUuid::createUuid();
    ClipSpec spec;
    spec.frameRate = "30000/1001";
    clip.videoFilePath = card.makeClip("DCIM/DJI_0001.MP4", spec);
    clip.stem = "DJI_0001";
    clip.streamInfo = StreamParameterGuard::probe(clip.videoFilePath).value();

    OpenRowFixture s;
    ConversionJob pending = job("Trip", JobStatus::pending());
    pending.clips = {clip};
    const QUuid id = s.add(pending);
    s.section.setOpen(id, true);
    TimecodeDisclosurePanel* panel = s.section.panel(id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.section.disclosures()->disclosure(id).has_value(); },
                                20000));
    EXPECT_EQ(panel->overrideButton()->toolTip(), "Override timecode");
    // A 29.97 fps source is counted in 30.
    EXPECT_EQ(panel->editor().frameRate().name, "30");

    // The pencil opens the editor and closes it again.
    OverrideEditorPopover* editor = panel->popover();
    QTest::mouseClick(panel->overrideButton(), Qt::LeftButton);
    ASSERT_TRUE(editor->isVisible());
    QTest::mouseClick(panel->overrideButton(), Qt::LeftButton);
    EXPECT_FALSE(editor->isVisible());
    QTest::mouseClick(panel->overrideButton(), Qt::LeftButton);
    ASSERT_TRUE(editor->isVisible());
    // With no override set, the editor starts at zero and offers no revert button.
    EXPECT_EQ(editor->field()->text(), "00:00:00:00");
    EXPECT_FALSE(editor->revertButton()->isVisible());

    // Frames past the rate: orange, and neither Set nor Return writes it.
    editor->field()->selectAll();
    // The digits fill the fields from the right, so the last two become frame 45, which is past
    // the 30 frames per second, and the field turns the invalid colour.
    QTest::keyClicks(editor->field(), "00000045");
    EXPECT_FALSE(editor->setButton()->isEnabled());
    EXPECT_EQ(editor->field()->palette().color(QPalette::Text), TimecodeField::invalidColor());
    QTest::keyClick(editor->field(), Qt::Key_Return);
    EXPECT_EQ(s.jobOf(id).timecodeStringOverride, std::nullopt);

    editor->field()->selectAll();
    // home(false) puts the caret at the start without selecting, and the eight digits give
    // 01:02:03:04.
    editor->field()->home(false);
    QTest::keyClicks(editor->field(), "01020304");
    EXPECT_TRUE(editor->setButton()->isEnabled());
    EXPECT_NE(editor->field()->palette().color(QPalette::Text), TimecodeField::invalidColor());
    // Return with a valid time writes the override to the queue job and closes the editor.
    QTest::keyClick(editor->field(), Qt::Key_Return);
    EXPECT_EQ(s.jobOf(id).timecodeStringOverride, QString("01:02:03:04"));
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(panel->overrideButton()->toolTip(), "Edit or revert TC override");
    // The row reads its disclosure again for the new override.
    ASSERT_TRUE(s.waitForDisclosure(id, QString("01:02:03:04")));
    EXPECT_TRUE(panel->visibleTexts().contains("01:02:03:04"));
    EXPECT_TRUE(panel->visibleTexts().contains("· manual · 29.97 fps"));

    // Escape takes it back once one is set.
    QTest::mouseClick(panel->overrideButton(), Qt::LeftButton);
    ASSERT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->field()->text(), "01:02:03:04");
    EXPECT_TRUE(editor->revertButton()->isVisible());
    // With an override set, Escape reverts it rather than only closing, and the editor's fields
    // are cleared.
    QTest::keyClick(editor->field(), Qt::Key_Escape);
    EXPECT_EQ(s.jobOf(id).timecodeStringOverride, std::nullopt);
    EXPECT_EQ(panel->overrideButton()->toolTip(), "Override timecode");
    EXPECT_EQ(panel->editor().components(), OverrideEditor::Components{});
}

TEST(TimecodeDisclosurePanel, VerificationSectionFollowsTheJob) {
    auto check = [](CheckSeverity severity, const QString& label) {
        VerificationCheck c;
        c.severity = severity;
        c.label = label;
        c.detail = "<b>" + label + "</b> detail";
        return c;
    };
    OpenRowFixture s;
    ConversionJob done = job("Trip", JobStatus::completed());
    SourceTargetResult result;
    result.checks = {check(CheckSeverity::warning, "Duration"), check(CheckSeverity::pass, "Video"),
                     check(CheckSeverity::fail, "Audio"), check(CheckSeverity::warning, "Size")};
    done.sourceTargetResult = result;
    done.verificationStatus = VerificationStatus::failed("Audio differs");
    const QUuid id = s.add(done);
    const QUuid pendingId = s.add(job("Later", JobStatus::pending()));
    s.section.setOpen(id, true);
    s.section.setOpen(pendingId, true);
    TimecodeDisclosurePanel* panel = s.section.panel(id);

    QStringList labels;
    for (const VerificationChip* chip : panel->chips())
        labels.append(chip->label());
    // Checks that pass get no chip; the warning and failing ones keep their order.
    EXPECT_EQ(labels, (QStringList{"Duration", "Audio", "Size"}));
    // The detail shows as plain text.
    EXPECT_TRUE(panel->chips().first()->toolTip().contains("&lt;b&gt;Duration"));
    EXPECT_FALSE(panel->visibleTexts().contains("No issues flagged."));
    EXPECT_TRUE(panel->thoroughVerifyButton()->isEnabled());
    EXPECT_FALSE(panel->verificationBar()->isVisibleTo(panel));

    // While a thorough verification runs the earlier chips stay, the bar shows
    // and the button waits.
    s.queue.updateJob(id, [](ConversionJob& j) {
        j.verificationStatus = VerificationStatus::verifying();
        j.isDeepVerifying = true;
    });
    EXPECT_EQ(panel->chips().size(), 3);
    EXPECT_TRUE(panel->verificationBar()->isVisibleTo(panel));
    EXPECT_FALSE(panel->thoroughVerifyButton()->isEnabled());
    // A verified job with an empty result shows no chips and the "No issues flagged." line, and
    // the button is enabled again.
    s.queue.updateJob(id, [](ConversionJob& j) {
        j.verificationStatus = VerificationStatus::verified();
        j.isDeepVerifying = false;
        j.sourceTargetResult = SourceTargetResult{};
    });
    EXPECT_TRUE(panel->chips().isEmpty());
    EXPECT_TRUE(panel->visibleTexts().contains("No issues flagged."));
    EXPECT_TRUE(panel->thoroughVerifyButton()->isEnabled());

    // A pending job has no verification section.
    const QStringList pendingTexts = s.section.panel(pendingId)->visibleTexts();
    EXPECT_FALSE(pendingTexts.contains("Verify"));
    EXPECT_TRUE(pendingTexts.contains("Output"));
}

TEST(QueueRowSeal, TurnsWhileVerifyingAndStandsStillOtherwise) {
    OpenRowFixture s;
    ConversionJob done = job("Trip", JobStatus::completed());
    done.verificationStatus = VerificationStatus::verifying();
    const QUuid id = s.add(done);
    QWidget* viewport = s.section.listView()->viewport();
    // Grabs only the seal's area of the row from the viewport, so two grabs taken 300 ms apart can
    // be compared.
    auto seal = [&] {
        return viewport
            ->grab(QueueRowDelegate::sealRect(s.jobOf(id), s.rowRect(id)).toAlignedRect())
            .toImage();
    };
    const QImage before = seal();
    QTest::qWait(300);
    // While verifying, the seal turns, so the two grabs differ.
    EXPECT_NE(seal(), before);

    s.queue.updateJob(
        id, [](ConversionJob& j) { j.verificationStatus = VerificationStatus::verified(); });
    const QImage upright = seal();
    QTest::qWait(300);
    // Once verified, the seal stands still and both grabs match.
    EXPECT_EQ(seal(), upright);
}

// Holds every reading until it is let go.
class Gate : public QObject {
    Q_OBJECT
signals:
    // Each emission resumes every reading waiting on it at that moment.
    void opened();
};

// The applied timecode is copied from the job as it was passed in, so a reading started before the
// override changed carries the old value.
QCoro::Task<TimecodeDisclosure> heldReading(Gate* gate, ConversionJob job) {
    co_await qCoro(gate, &Gate::opened);
    TimecodeDisclosure disclosure;
    disclosure.appliedTimecode = job.timecodeStringOverride;
    co_return disclosure;
}

// Six pending jobs are each requested twice. A second request while a reading is running starts
// none, so runningLoads reaches only maxConcurrentLoads and the others wait.
TEST(TimecodeDisclosureLoader, ReadsFourAtOnceAndKeepsOnlyWhatMatchesTheOverride) {
    AppTest::ViewModelFixture f;
    QList<ConversionJob> jobs;
    for (int i = 0; i < 6; ++i)
        jobs.append(job(QString::number(i), JobStatus::pending()));
    f.queue->replaceJobs(jobs);
    Gate gate;
    TimecodeDisclosureLoader loader(*f.queue);
    loader.setMake([&gate](ConversionJob j, QTimeZone) { return heldReading(&gate, j); });
    QSignalSpy loaded(&loader, &TimecodeDisclosureLoader::loaded);

    for (const ConversionJob& j : jobs) {
        loader.request(j);
        loader.request(j); // asked twice while painted twice: read once
    }
    QTest::qWait(0);
    EXPECT_EQ(loader.runningLoads(), TimecodeDisclosureLoader::maxConcurrentLoads);

    // The first job's override changes while it is read: that reading is dropped.
    f.queue->setTimecodeOverride(QString("01:00:00:00"), jobs[0].id);
    // Releases the running readings. Job 0's result, with no applied timecode, is dropped; job 1's
    // is kept, and the waiting jobs start.
    emit gate.opened();
    QTest::qWait(0);
    EXPECT_FALSE(loader.disclosure(jobs[0].id));
    EXPECT_TRUE(loader.disclosure(jobs[1].id));
    emit gate.opened();
    QTest::qWait(0);
    // Five jobs are loaded, which counts every job but 0: job 0's dropped reading neither counts
    // as loaded nor is stored.
    EXPECT_EQ(loaded.size(), 5);
    EXPECT_EQ(loader.runningLoads(), 0);

    // Asked again for the new override, it is read and kept.
    loader.request(f.queue->jobs().at(0));
    QTest::qWait(0);
    emit gate.opened();
    QTest::qWait(0);
    ASSERT_TRUE(loader.disclosure(jobs[0].id));
    EXPECT_EQ(loader.disclosure(jobs[0].id)->appliedTimecode, QString("01:00:00:00"));
    // The kept one answers until the override changes again.
    loader.request(f.queue->jobs().at(0));
    QTest::qWait(0);
    EXPECT_EQ(loader.runningLoads(), 0);
}

// --- reveal ----------------------------------------------------------------------------------

// A file manager on a private bus that notes what it was asked to show.
class StandInFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // Each ShowItems call appends its list of URIs here, which the test reads back.
    QList<QStringList> shown;
public slots:
    void ShowItems(const QStringList& uris, const QString&) { shown.append(uris); }
};

// A bus daemon of the test's own, ended with the test.
struct PrivateBus {
    // Runs dbus-daemon in the foreground with a session configuration; it prints its address on
    // standard output.
    QProcess daemon;
    QString address;

    PrivateBus() {
        daemon.setStandardInputFile(QProcess::nullDevice());
        daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        // The address stays empty if the daemon fails to start or print within five seconds each,
        // and the test then stops at its first assert.
        if (daemon.waitForStarted(5000) && daemon.waitForReadyRead(5000))
            address = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    ~PrivateBus() {
        // terminate is tried first, and kill only if the daemon has not ended within three
        // seconds.
        daemon.terminate();
        if (!daemon.waitForFinished(3000)) {
            daemon.kill();
            daemon.waitForFinished(3000);
        }
    }
    QDBusConnection connect(const QString& name) {
        // Each name gives a separate connection, which disconnectFromBus later closes by that same
        // name.
        return QDBusConnection::connectToBus(address, name);
    }
};

TEST(QueueRowReveal, SelectsTheFirstOutputInTheFileManagerElseOpensItsFolder) {
    PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
    QDBusConnection service = bus.connect("file-manager");
    QDBusConnection client = bus.connect("quorvel");
    ASSERT_TRUE(service.isConnected());
    ASSERT_TRUE(client.isConnected());

    OpenRowFixture s;
    ConversionJob done = job("Trip", JobStatus::completed());
    // The job has two outputs; only the first is to be shown in the file manager.
    done.actualOutputPathStrings = {"/media/me/Out/Trip.mp4", "/media/me/Out/Trip.SRT"};
    const QUuid id = s.add(done);
    // Reveal goes over the private bus's client connection, so the session bus of the machine
    // running the test is not involved.
    s.section.setRevealFile(
        [&client](const QString& path) { FileManagerReveal::revealOnBus(path, client); });
    // catcher.opened collects the URLs opened with the "file" scheme.
    QuorvelTest::UrlRecorder catcher({"file"});

    // Without a file manager on the bus, the folder opens.
    s.section.trigger(QueueRowAction::reveal, id);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !catcher.opened.isEmpty(); }, 6000));
    EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl::fromLocalFile("/media/me/Out")});

    StandInFileManager manager;
    // Registering both the object and the service name makes the file manager reachable at its
    // well-known name.
    ASSERT_TRUE(service.registerObject("/org/freedesktop/FileManager1", &manager,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService("org.freedesktop.FileManager1"));
    catcher.opened.clear();
    // A click on the row's button.
    const QRect row = s.rowRect(id);
    // Finds the reveal button among the row's action areas and clicks its centre, the way a user
    // would.
    for (const auto& [action, area] : QueueRowDelegate::actionRects(s.jobOf(id), row)) {
        if (action == QueueRowAction::reveal)
            QTest::mouseClick(s.section.listView()->viewport(), Qt::LeftButton, {},
                              area.center().toPoint());
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return !manager.shown.isEmpty(); }, 6000));
    // An extra wait gives a second call or a fallback folder opening time to show up before the
    // exact checks.
    QTest::qWait(100);
    EXPECT_EQ(manager.shown,
              QList<QStringList>{{QUrl::fromLocalFile("/media/me/Out/Trip.mp4").toString()}});
    EXPECT_TRUE(catcher.opened.isEmpty());
    // Closes both named connections before the daemon is ended.
    QDBusConnection::disconnectFromBus("file-manager");
    QDBusConnection::disconnectFromBus("quorvel");
}

} // namespace

#include "TimecodeDisclosurePanelTest.moc"
