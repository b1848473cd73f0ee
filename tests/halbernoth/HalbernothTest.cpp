/*
 * Tests the help-menu pieces built from a HalbernConfig: the donate address it derives, the
 * Quorvel configuration read from QSettings, the About credits and dialog, the tip link, and the
 * menu commands. Each test builds a UrlRecorder with the schemes it allows and compares the
 * recorder's opened list with the addresses that should have been opened. HalbernAbout::show hands
 * back the open dialog while one is showing, and feedback goes through
 * FeedbackPresenter::shared(), so the tests close every window they open.
 */
#include "DonateLink.h"
#include "FeedbackCommands.h"
#include "FeedbackView.h"
#include "HalbernAbout.h"
#include "HalbernCommands.h"
#include "HalbernConfig.h"
#include "UrlRecorder.h"

#include <QAction>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextDocument>

#include <gtest/gtest.h>

using QuorvelTest::UrlRecorder;

namespace {

// The recorder accepts every one of these schemes, so any link that does not open was refused by
// the code under test.
const QStringList allSchemes{"http", "https", "mailto", "file", "ftp"};

// The initializer is positional: the values must stay in the struct's member order. Both optional
// members at the end are left empty.
HalbernConfig sampleConfig() {
    return {QStringLiteral("quorvel"),
            QStringLiteral("Quorvel"),
            QColor(Qt::blue),
            QUrl("https://maker.example/feedback-submit.php"),
            QUrl("https://maker.example/donate.html"),
            QUrl("https://maker.example/quorvel"),
            QUrl("https://maker.example/privacy"),
            std::nullopt,
            {}};
}

// Rendering to plain text lets the tests compare the visible words. Non-breaking spaces become
// plain spaces, so the gap between credits compares as four spaces.
QString plainCredits(const HalbernConfig& config) {
    QTextDocument document;
    document.setHtml(HalbernAbout::creditsHtml(config));
    return document.toPlainText().replace(QChar::Nbsp, QLatin1Char(' '));
}

// The app item is always appended as a new query item. An existing query is kept in front of it,
// and an existing app item is not replaced, so the third case ends with two app items.
TEST(HalbernothTest, DonateAddressCarriesTheApplication) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"https://maker.example/donate.html", "https://maker.example/donate.html?app=quorvel"},
        {"https://maker.example/donate.html?ref=menu",
         "https://maker.example/donate.html?ref=menu&app=quorvel"},
        {"https://maker.example/d?app=other", "https://maker.example/d?app=other&app=quorvel"},
    };
    for (const auto& [base, expected] : cases) {
        HalbernConfig config = sampleConfig();
        config.donateBaseURL = QUrl(QString::fromUtf8(base));
        EXPECT_EQ(config.donateURL().toString(), QString::fromUtf8(expected)) << base;
    }
}

// quorvel() fixes the app id and name and takes the endpoint addresses from the settings file when
// those keys are set.
TEST(HalbernothTest, QuorvelConfigurationAndItsSettings) {
    EXPECT_EQ(HalbernConfig::defaultFeedbackEndpoint().toString(),
              "https://maker.invalid/feedback-submit.php");
    EXPECT_EQ(HalbernConfig::defaultDonateBaseURL().toString(),
              "https://maker.invalid/donate.html");

    QTemporaryDir folder;
    QSettings settings(folder.filePath("settings.ini"), QSettings::IniFormat);
    int calls = 0;
    // The counter shows the provider runs once, on the call below: neither quorvel() nor
    // feedbackConfig() invokes it.
    const HalbernConfig plain = HalbernConfig::quorvel(settings, QColor(Qt::red), [&calls] {
        ++calls;
        return std::optional<QString>("log");
    });
    EXPECT_EQ(plain.appID, "quorvel");
    EXPECT_EQ(plain.appName, "Quorvel");
    EXPECT_EQ(plain.feedbackEndpoint, HalbernConfig::defaultFeedbackEndpoint());
    EXPECT_EQ(plain.websiteURL, QUrl("https://maker.invalid/quorvel"));
    EXPECT_EQ(plain.privacyURL, QUrl("https://maker.invalid/privacy"));
    EXPECT_EQ(plain.supportEmail, std::nullopt);

    const FeedbackConfig feedback = plain.feedbackConfig();
    EXPECT_EQ(feedback.appID, "quorvel");
    EXPECT_EQ(feedback.endpoint, plain.feedbackEndpoint);
    EXPECT_EQ(feedback.accent, QColor(Qt::red));
    ASSERT_TRUE(feedback.logProvider);
    EXPECT_EQ(feedback.logProvider(), "log");
    EXPECT_EQ(calls, 1);

    // A parseable address under the key replaces the default. Unparseable text is ignored, so the
    // donate base stays at its default.
    settings.setValue("Quorvel.feedbackEndpoint", "http://127.0.0.1:8123/f");
    settings.setValue("Quorvel.donateBaseURL", "not an address");
    // An empty log provider is accepted.
    const HalbernConfig overridden = HalbernConfig::quorvel(settings, QColor(), {});
    EXPECT_EQ(overridden.feedbackEndpoint, QUrl("http://127.0.0.1:8123/f"));
    EXPECT_EQ(overridden.donateBaseURL, HalbernConfig::defaultDonateBaseURL());
}

// Credits appear in the order Website, Tip Jar, Privacy, then Email, and only for addresses that
// are set.
TEST(HalbernothTest, CreditsLinkOnlyTheAddressesThatExist) {
    HalbernConfig config = sampleConfig();
    EXPECT_EQ(plainCredits(config), "Website    Tip Jar    Privacy");

    config.websiteURL.reset();
    config.privacyURL.reset();
    EXPECT_EQ(plainCredits(config), "Tip Jar");
    EXPECT_EQ(HalbernAbout::credits(config),
              QList<HalbernAbout::Credit>({{"Tip Jar", config.donateURL()}}));

    // A support email becomes a mailto: credit at the end of the list. An address containing a
    // space yields no credit at all.
    config.supportEmail = QStringLiteral("help@maker.example");
    EXPECT_EQ(plainCredits(config), "Tip Jar    Email");
    EXPECT_EQ(HalbernAbout::credits(config).last().url, QUrl("mailto:help@maker.example"));

    config.supportEmail = QStringLiteral("help @maker.example");
    EXPECT_EQ(plainCredits(config), "Tip Jar");

    // Without a URL nothing is appended. With one, the href gets & as &amp; and quotes
    // percent-encoded, and the label text is HTML-escaped.
    QString html;
    HalbernAbout::appendLink(html, "Nowhere", std::nullopt);
    EXPECT_TRUE(html.isEmpty());
    HalbernAbout::appendLink(html, "A<b>", QUrl("https://x.example/?a=1&b=\"2\""));
    EXPECT_EQ(html, "<a href=\"https://x.example/?a=1&amp;b=%222%22\">A&lt;b&gt;</a>");
}

// While the dialog is open, show returns that same dialog. After it closes, show builds a new one.
TEST(HalbernothTest, AboutDialogAndItsLinks) {
    UrlRecorder browser(allSchemes);
    const HalbernConfig config = sampleConfig();
    HalbernAboutDialog* dialog = HalbernAbout::show(config);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(HalbernAbout::show(config), dialog); // one at a time
    EXPECT_EQ(dialog->findChild<QLabel*>("appName")->text(), "Quorvel");
    EXPECT_TRUE(dialog->findChild<QLabel*>("version")->text().startsWith("Version "));
    EXPECT_EQ(dialog->creditsLabel()->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);

    // Only the credit address is opened. The file: link is dropped even though the recorder would
    // accept it, so the dialog itself filters links by scheme.
    emit dialog->creditsLabel()->linkActivated(config.donateURL().toString(QUrl::FullyEncoded));
    emit dialog->creditsLabel()->linkActivated("file:///etc/passwd");
    EXPECT_EQ(browser.opened, QList<QUrl>({config.donateURL()}));
    dialog->close();
    HalbernAboutDialog* again = HalbernAbout::show(config);
    EXPECT_NE(again, dialog);
    EXPECT_TRUE(again->isVisible());
    again->close();
}

// Only the first activation reaches the recorder. With a file: donate base, neither DonateLink nor
// the tip action opens anything.
TEST(HalbernothTest, TipLinkOpensTheDonatePageOnlyOverTheWeb) {
    UrlRecorder browser(allSchemes);
    HalbernConfig config = sampleConfig();
    DonateLink link(config);
    EXPECT_TRUE(link.text().contains(QStringLiteral(">\u2665 Leave a Tip</a>")));
    EXPECT_TRUE(
        DonateLink(config, QStringLiteral("Buy me a coffee")).text().contains(">Buy me a coffee<"));
    link.activate();

    config.donateBaseURL = QUrl("file:///home/someone/donate.html");
    DonateLink local(config);
    local.activate();
    HalbernCommands commands(config, true, true);
    commands.tipAction()->trigger();
    EXPECT_EQ(browser.opened, QList<QUrl>({sampleConfig().donateURL()}));
}

// With both flags on, the help menu holds feedback, a separator and the tip action, in that order.
// The about action is separate from that list.
TEST(HalbernothTest, CommandsInMenuOrder) {
    UrlRecorder browser(allSchemes);
    const HalbernConfig config = sampleConfig();
    HalbernCommands all(config, true, true);
    const QList<QAction*> help = all.helpMenuActions();
    ASSERT_EQ(help.size(), 3);
    EXPECT_EQ(help[0]->text(), QStringLiteral("Send Feedback\u2026"));
    EXPECT_TRUE(help[1]->isSeparator());
    EXPECT_EQ(help[2]->text(), "Leave a Tip");
    EXPECT_EQ(all.aboutAction()->text(), "About Quorvel");

    all.tipAction()->trigger();
    EXPECT_EQ(browser.opened, QList<QUrl>({config.donateURL()}));

    all.feedbackAction()->trigger();
    FeedbackWindow* window = FeedbackPresenter::shared().window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->view()->findChild<QObject*>("attachLog"), nullptr); // no log provider
    window->close();

    all.aboutAction()->trigger();
    // The about action has already shown the dialog, so this call returns the open one.
    HalbernAboutDialog* about = HalbernAbout::show(config);
    EXPECT_TRUE(about->isVisible());
    about->close();

    // With both flags off, only the feedback action exists, and the tip, separator and about
    // accessors return null.
    HalbernCommands bare(config, false, false);
    EXPECT_EQ(bare.helpMenuActions(), QList<QAction*>({bare.feedbackAction()}));
    EXPECT_EQ(bare.tipAction(), nullptr);
    EXPECT_EQ(bare.tipSeparator(), nullptr);
    EXPECT_EQ(bare.aboutAction(), nullptr);
}

} // namespace
