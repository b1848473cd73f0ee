/*
 * Drives the feedback form through its widgets, looked up by object name, and checks what a user
 * sees in each phase: a fresh form, the consent highlight, sending, thanks, failure and closing.
 * Tests that send point the config at a LoopbackHttpServer, which can hold the reply, release it
 * later or answer with an error. LoopbackHttpServer::waitFor spins the event loop until the view's
 * phase or the server's counters change. The window tests go through FeedbackPresenter::shared(),
 * which returns the same object in every test, so each of them finishes with presenter.window()
 * back at null.
 */
#include "FeedbackView.h"
#include "FeedbackCommands.h"
#include "LoopbackHttpServer.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using QuorvelTest::HttpReply;
using QuorvelTest::LoopbackHttpServer;

namespace {

// Accent colour passed in every config; the tests compare the message label's colour against it to
// tell a highlighted hint from an ordinary one.
const QColor accent(0x12, 0x80, 0xF0);

// Builds a config for the given endpoint; a default-constructed provider means the form is built
// with no log checkbox, as the first test checks.
FeedbackConfig configFor(const QUrl& endpoint, FeedbackConfig::LogProvider provider = {}) {
    return {QStringLiteral("quorvel"), endpoint, accent, std::move(provider)};
}

// These three strings come back in the header caption checked in the first test, as "v2.1 (87) ·
// Linux 6.1.0".
const FeedbackEnvironment environment{"2.1", "87", "6.1.0"};

// The form's widgets, found by name as a user finds them by label.
struct Form {
    // The view is not owned; it must outlive the Form that wraps it.
    explicit Form(QWidget* view) : view(view) {}
    // A missing widget is recorded as a test failure that names the widget, and the call then
    // returns nullptr.
    template <typename T> T* get(const char* name) const {
        T* widget = view->findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QLineEdit* title() const { return get<QLineEdit>("title"); }
    QPlainTextEdit* body() const { return get<QPlainTextEdit>("body"); }
    QCheckBox* consent() const { return get<QCheckBox>("consent"); }
    QPushButton* send() const { return get<QPushButton>("send"); }
    QPushButton* cancel() const { return get<QPushButton>("cancel"); }
    QLabel* message() const { return get<QLabel>("message"); }
    // Reads the label's WindowText palette colour, which is how these tests see whether the
    // message is drawn in the accent or in the failure colour.
    QColor messageColour() const { return message()->palette().color(QPalette::WindowText); }

    // Fills a title and a body that pass validation; passing false leaves consent unticked so the
    // consent prompt can be reached.
    void fillValid(bool consenting = true) const {
        title()->setText(QStringLiteral("Join stops"));
        body()->setPlainText(QStringLiteral("At 40 %."));
        if (consenting) {
            consent()->setChecked(true);
        }
    }

    QWidget* view;
};

TEST(FeedbackViewTest, FreshFormAndConsentHighlight) {
    FeedbackView view(configFor(QUrl("https://maker.invalid/f")), environment);
    const Form form(&view);
    EXPECT_TRUE(form.get<QAbstractButton>("type-bug")->isChecked());
    EXPECT_TRUE(form.title()->text().isEmpty());
    EXPECT_FALSE(form.consent()->isChecked());
    // The attachLog box is only created when the config carries a log provider.
    EXPECT_EQ(view.findChild<QCheckBox*>("attachLog"), nullptr); // no provider, no box
    // With an empty title the first hint asks for a title in the normal colour, so consent is not
    // highlighted yet.
    EXPECT_EQ(form.message()->text(), "Add a short title.");
    EXPECT_NE(form.messageColour(), accent);
    EXPECT_FALSE(form.send()->isEnabled());
    EXPECT_FALSE(view.consentHighlighted());
    EXPECT_EQ(view.findChild<QLabel*>("headerCaption")->text(),
              QStringLiteral("v2.1 (87) \u00b7 Linux 6.1.0"));
    EXPECT_EQ(view.size(), QSize(460, 540));

    // Once the title and body are valid, the only thing missing is consent, so the hint switches
    // to the consent prompt in the accent colour.
    form.fillValid(false);
    EXPECT_EQ(form.message()->text(), "Please tick the box so it can be listed publicly.");
    EXPECT_EQ(form.messageColour(), accent);
    EXPECT_TRUE(view.consentHighlighted());
    EXPECT_FALSE(form.send()->isEnabled());

    // Ticking consent clears the message and enables Send; draft() then reflects the typed fields.
    form.consent()->setChecked(true);
    EXPECT_TRUE(form.message()->text().isEmpty());
    EXPECT_FALSE(view.consentHighlighted());
    EXPECT_TRUE(form.send()->isEnabled());
    EXPECT_EQ(view.draft().title, "Join stops");
    EXPECT_TRUE(view.draft().consent);
}

TEST(FeedbackViewTest, LogProviderIsCalledOncePerTick) {
    // Counts provider calls, so the test shows the log is read once per tick and not when the view
    // is built or the box is unticked.
    int calls = 0;
    const QString home = QDir::homePath();
    FeedbackView view(
        configFor(QUrl("https://maker.invalid/f"),
                  [&calls, home] {
                      ++calls;
                      return std::optional<QString>(
                          QStringLiteral("read %1/clip.mp4 #%2").arg(home).arg(calls));
                  }),
        environment);
    auto* box = Form(&view).get<QCheckBox>("attachLog");
    EXPECT_EQ(calls, 0);
    // Each tick calls the provider again, so the suffix #1 and later #2 shows that a fresh log is
    // read, not a cached one.
    box->setChecked(true);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(view.draft().attachLog);
    EXPECT_EQ(view.draft().attachedLog, "read ~/clip.mp4 #1");
    // Unticking drops the attached log, and the draft then holds std::nullopt.
    box->setChecked(false);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(view.draft().attachedLog, std::nullopt);
    box->setChecked(true);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(view.draft().attachedLog, "read ~/clip.mp4 #2");
}

TEST(FeedbackViewTest, SendingThenThanks) {
    LoopbackHttpServer server;
    // With no reply set, the request is held open, so the view stays in the sending phase long
    // enough for the checks below.
    server.setReply(std::nullopt); // hold the reply until the sending state is seen
    FeedbackView view(configFor(server.url()), environment);
    const Form form(&view);
    form.get<QAbstractButton>("type-question")->click();
    form.fillValid();
    form.send()->click();
    EXPECT_EQ(view.phase().kind, FeedbackPhase::Kind::sending);
    EXPECT_EQ(form.send()->text(), QStringLiteral("Sending\u2026"));
    EXPECT_FALSE(form.send()->isEnabled());
    EXPECT_TRUE(form.cancel()->isEnabled());
    // Fields stay enabled while sending; only Send is disabled and Cancel stays available.
    EXPECT_TRUE(form.title()->isEnabled());
    view.send(); // Return while sending does nothing
    // Waits until the held request has arrived before releasing it; release only answers requests
    // already held.
    ASSERT_TRUE(LoopbackHttpServer::waitFor([&] { return server.requests().size() == 1; }));
    form.title()->setText(QStringLiteral("edited while sending")); // fields stay usable

    server.release(HttpReply{200, "ok", {}});
    ASSERT_TRUE(LoopbackHttpServer::waitFor(
        [&] { return view.phase().kind == FeedbackPhase::Kind::sent; }));
    EXPECT_EQ(server.connections(), 1); // Return while sending sent nothing more
    // The body is form-encoded: the space in the title becomes %20, and the title sits between
    // other fields, hence the & on both sides.
    EXPECT_TRUE(server.requests().first().body.contains("&title=Join%20stops&"));
    EXPECT_EQ(form.get<QLabel>("thanks")->text(),
              QStringLiteral("Thanks \u2014 your question was sent."));
    // After success the Done button replaces Send.
    EXPECT_TRUE(form.get<QPushButton>("done")->isVisibleTo(&view));
    EXPECT_FALSE(form.send()->isVisibleTo(&view));
}

TEST(FeedbackViewTest, FailureStaysWhileTheDraftBecomesInvalid) {
    LoopbackHttpServer server;
    // The server's text is shown as it comes, never as markup.
    server.setReply(HttpReply{400, "<b>Titles</b> may not shout.\n", {}});
    FeedbackView view(configFor(server.url()), environment);
    const Form form(&view);
    form.fillValid();
    form.send()->click();
    ASSERT_TRUE(LoopbackHttpServer::waitFor(
        [&] { return view.phase().kind == FeedbackPhase::Kind::failed; }));
    EXPECT_EQ(form.message()->text(), "<b>Titles</b> may not shout.");
    EXPECT_EQ(form.message()->textFormat(), Qt::PlainText);
    // Failures use this fixed colour rather than the config's accent.
    EXPECT_EQ(form.messageColour(), QColor(0xD7, 0x00, 0x15));
    EXPECT_EQ(form.send()->text(), "Send");
    EXPECT_TRUE(form.send()->isEnabled());

    // Emptying the title disables Send, but the server's message stays in place instead of being
    // replaced by the title hint.
    form.title()->clear();
    EXPECT_EQ(form.message()->text(), "<b>Titles</b> may not shout.");
    EXPECT_FALSE(form.send()->isEnabled());
    EXPECT_EQ(view.draft().body, "At 40 %."); // the draft is kept for another try
}

TEST(FeedbackViewTest, CancelDuringSendAbortsAndClosesTheWindow) {
    LoopbackHttpServer server;
    server.setReply(std::nullopt);
    // The presenter is shared across tests; it holds at most the one window it shows.
    FeedbackPresenter& presenter = FeedbackPresenter::shared();
    presenter.show(configFor(server.url()));
    QPointer<FeedbackWindow> window = presenter.window();
    ASSERT_TRUE(window);
    // QPointer becomes null when the window or view is deleted, so later checks still work after
    // the close deletes them.
    QPointer<FeedbackView> view = window->view();
    const Form form(view);
    form.fillValid();
    form.send()->click();
    ASSERT_TRUE(LoopbackHttpServer::waitFor([&] { return server.requests().size() == 1; }));
    bool sawSuccess = false;
    // Connected only after the request is seen, so it records a sent phase that might appear after
    // Cancel, not anything before it.
    QObject::connect(view, &FeedbackView::phaseChanged, [&] {
        sawSuccess = sawSuccess || view->phase().kind == FeedbackPhase::Kind::sent;
    });

    form.cancel()->click();
    // The server counts a disconnection when the client drops the held connection, which is how
    // the abort of the request is observed.
    EXPECT_TRUE(LoopbackHttpServer::waitFor([&] { return server.disconnections() == 1; }));
    EXPECT_EQ(presenter.window(), nullptr);
    // Passes whether the window was deleted, which makes the QPointer null, or only hidden.
    EXPECT_FALSE(window && window->isVisible());
    EXPECT_FALSE(sawSuccess);
}

TEST(FeedbackViewTest, EscapeOrTheCloseButtonDuringSendAbortsToo) {
    const std::vector<std::pair<const char*, std::function<void(QDialog*)>>> closers = {
        {"Escape",
         [](QDialog* window) {
             QTest::keyClick(window, Qt::Key_Escape);
         }},
        {"close button",
         [](QDialog* window) {
             window->close();
         }},
    };
    // A fresh server per closer keeps the request and disconnection counts starting from zero in
    // each pass.
    for (const auto& [name, closeWindow] : closers) {
        // Holds replies as in the cancel test, so that closing happens while the request is still
        // pending.
        LoopbackHttpServer server;
        server.setReply(std::nullopt);
        FeedbackPresenter::shared().show(configFor(server.url()));
        QPointer<FeedbackWindow> window = FeedbackPresenter::shared().window();
        const Form form(window->view());
        form.fillValid();
        form.send()->click();
        ASSERT_TRUE(LoopbackHttpServer::waitFor([&] { return server.requests().size() == 1; }));
        // Both ways of closing must abort the request and clear the presenter's window, just as
        // Cancel does.
        closeWindow(window);
        EXPECT_TRUE(LoopbackHttpServer::waitFor([&] { return server.disconnections() == 1; }))
            << name;
        EXPECT_EQ(FeedbackPresenter::shared().window(), nullptr) << name;
        EXPECT_FALSE(window && window->isVisible()) << name;
    }
}

TEST(FeedbackViewTest, OneFeedbackWindowAtATime) {
    FeedbackPresenter& presenter = FeedbackPresenter::shared();
    const FeedbackConfig config = configFor(QUrl("https://maker.invalid/f"));
    // The action is built from the config; triggering it shows the form through the shared
    // presenter.
    FeedbackCommands commands(config);
    EXPECT_EQ(commands.sendFeedbackAction()->text(), QStringLiteral("Send Feedback\u2026"));

    commands.sendFeedbackAction()->trigger();
    QPointer<FeedbackWindow> first = presenter.window();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowTitle(), "Send Feedback");
    EXPECT_EQ(first->size(), QSize(460, 540));
    // With no active window the form opens as a top-level window; the last test covers the case
    // with an active window.
    EXPECT_EQ(first->parentWidget(), nullptr); // no active window: a window of its own
    Form(first->view()).title()->setText(QStringLiteral("kept"));

    // A second trigger brings back the same window with its draft intact; it does not open a
    // second form.
    commands.sendFeedbackAction()->trigger();
    EXPECT_EQ(presenter.window(), first.data());
    EXPECT_EQ(first->view()->draft().title, "kept");

    // Closing clears the presenter, so the next trigger builds a new window with an empty draft.
    first->close(); // the window's own close button
    EXPECT_EQ(presenter.window(), nullptr);
    commands.sendFeedbackAction()->trigger();
    ASSERT_NE(presenter.window(), nullptr);
    EXPECT_NE(presenter.window(), first.data());
    EXPECT_TRUE(presenter.window()->view()->draft() == FeedbackDraft{});
    // Closing through the presenter leaves no window behind for the later tests.
    presenter.close();
    EXPECT_EQ(presenter.window(), nullptr);
}

TEST(FeedbackViewTest, OpensWindowModalOnTheActiveWindow) {
    QWidget main;
    main.show();
    // Makes main the active window, so show() parents the form to it and opens it window-modal.
    QApplication::setActiveWindow(&main);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    FeedbackPresenter& presenter = FeedbackPresenter::shared();
    presenter.show(configFor(QUrl("https://maker.invalid/f")));
    QPointer<FeedbackWindow> sheet = presenter.window();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->parentWidget(), &main);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    // closeForm on the view closes its window and clears the presenter too.
    sheet->view()->closeForm();
    EXPECT_EQ(presenter.window(), nullptr);
    EXPECT_FALSE(sheet && sheet->isVisible());
}

} // namespace
