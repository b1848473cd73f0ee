/*
 * Checks the help reader's rendering path: MarkdownRenderer turns topic markdown into HTML,
 * BundleImageProvider resolves image addresses against one image folder or fetches remote ones,
 * and HelpDetail with its HelpTextBrowser shows the result and routes clicked links through
 * HelpTextBrowser::openLink. ImageBundle builds a temporary tree with one picture inside the image
 * folder, others above and beside it, and a symbolic link pointing out of it, so a test can tell
 * the one allowed image from refused ones by its width. UrlSink stands in for the desktop URL
 * handlers so opened links are recorded rather than launched. Widget tests wait briefly on the
 * event loop before checking layout and network results.
 */
#include "Brisolde/BundleImageProvider.h"
#include "Brisolde/HelpDetail.h"
#include "Brisolde/HelpUnavailableView.h"
#include "Brisolde/MarkdownRenderer.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

// ASSERT_TRUE inside a void helper only returns from this helper on failure, so the calling test
// keeps running after a failed save.
void writeImage(const QString& path, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(path, "PNG"));
}

// A bundle with an image folder, a picture inside it and secrets outside it.
class ImageBundle {
public:
    // Resulting layout: help/images/diagram.png at 300x150, help/secret.png one level above the
    // image folder, outside/real.png beside help, and help/images/escape.png linked to
    // outside/real.png. Only diagram.png is 300 wide, which is how tests recognise it.
    ImageBundle() {
        QDir(m_dir.path()).mkpath("help/images");
        QDir(m_dir.path()).mkpath("outside");
        writeImage(images() + "/diagram.png", 300, 150);
        writeImage(m_dir.path() + "/help/secret.png", 10, 10);
        writeImage(m_dir.path() + "/outside/real.png", 10, 10);
        // The link's name sits inside the image folder while its target lies outside, so a
        // provider that followed links would read a file from outside the folder.
        QFile::link(m_dir.path() + "/outside/real.png", images() + "/escape.png");
    }
    QString images() const { return m_dir.path() + "/help/images"; }
    QString outside() const { return m_dir.path() + "/outside/real.png"; }

private:
    // QTemporaryDir deletes the whole tree when the bundle is destroyed, so each test starts with
    // fresh files.
    QTemporaryDir m_dir;
};

// Records the addresses that the desktop would have opened.
class UrlSink : public QObject {
    Q_OBJECT

public:
    // Filled in call order, which the link test compares one by one against its allowed list.
    QList<QUrl> opened;

public slots:
    // QDesktopServices calls this by the slot name "open" given to setUrlHandler, so it must stay
    // a slot taking a QUrl.
    void open(const QUrl& url) { opened.append(url); }
};

// Raw HTML tags, script and file schemes must be absent from the output, while tables,
// strikethrough, task lists and bare-URL autolinks still produce their markup.
TEST(HelpRendering, HostileMarkdownCarriesNoRawHtmlOrScriptTargets) {
    const QString markdown = "<script>alert(1)</script>\n\n"
                             "<iframe src=\"https://example.com\"></iframe>\n\n"
                             "<img src=\"/etc/hosts\">\n\n"
                             "text <script>inline()</script> and [x](javascript:alert(1)) "
                             "and [y](JavaScript:alert(2)) ![](file:///etc/hosts)\n\n"
                             "| a | b |\n|---|---|\n| ~~c~~ | d |\n\n- [x] done\n";
    const QString html = MarkdownRenderer::toHtml(markdown);
    // Each fragment is searched case-insensitively, so "javascript:" alone would already cover the
    // mixed-case spelling; the failure message prints the whole HTML.
    for (const char* banned :
         {"<script", "<iframe", "<img src=\"/etc", "javascript:", "JavaScript:", "file:"}) {
        EXPECT_FALSE(html.contains(banned, Qt::CaseInsensitive)) << banned << "\n"
                                                                 << html.toStdString();
    }
    // The extensions are on.
    EXPECT_TRUE(html.contains("<table>"));
    EXPECT_TRUE(html.contains("<del>c</del>"));
    EXPECT_TRUE(html.contains("checkbox"));
    EXPECT_TRUE(MarkdownRenderer::toHtml("see https://example.com/x")
                    .contains("<a href=\"https://example.com/x\">"));
}

// Every address in the first loop is expected to yield the 300-wide diagram, whatever scheme or
// folder it names.
TEST(HelpRendering, ImagesComeOnlyFromTheImageFolder) {
    ImageBundle bundle;
    BundleImageProvider provider(bundle.images());
    // Found by file name alone, then as a named image (name + ".png").
    for (const QString address : {"diagram.png", "images/diagram.png", "diagram", "diagram.jpg",
                                  "file:///somewhere/else/diagram.png", "/tmp/diagram.png"}) {
        SCOPED_TRACE(address.toStdString());
        const auto image = provider.image(QUrl(address));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width(), 300);
    }
    // Each of these must give std::nullopt: empty and dot names, a parent path, the link that
    // leads outside, a file URL to its target, an http address and "secret", which only exists one
    // folder above.
    for (const QString& address : QStringList{
             "", ".", "..", "../secret.png", "/etc/hosts", "file:///etc/hosts", "escape.png",
             "file://" + bundle.outside(), "http://127.0.0.1/diagram.png", "secret"}) {
        SCOPED_TRACE(address.toStdString());
        EXPECT_EQ(provider.image(QUrl(address)), std::nullopt);
    }
    // With no image folder, no local name resolves.
    EXPECT_EQ(BundleImageProvider(std::nullopt).image(QUrl("diagram.png")), std::nullopt);
}

// Refused addresses are placed in a real topic, as markdown images and as a raw img tag; no
// connection may reach the local server, and neither the browser's loadResource nor the document's
// own resource lookup may yield an image or bytes.
TEST(HelpRendering, TheReaderNeverReadsOrFetchesWhatTheProviderRefuses) {
    ImageBundle bundle;
    QTcpServer server;
    // Listening on any free local port; serverPort supplies it for the remote address.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    int connections = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] { ++connections; });
    const QString remote = QString("http://127.0.0.1:%1/picture.png").arg(server.serverPort());

    HelpDetail detail(bundle.images());
    detail.resize(700, 500);
    detail.show();
    detail.setTopic(HelpTopic{"t",
                              "T",
                              "![a](../secret.png) ![b](/etc/hosts) ![c](file:///etc/hosts) "
                              "![d](escape.png) ![e](" +
                                  remote + ") <img src=\"" + remote + "x\">",
                              {}});
    // Gives layout-driven loads and fetches time to reach the server before counting connections.
    QTest::qWait(300);
    EXPECT_EQ(connections, 0);

    HelpTextBrowser* browser = detail.browser();
    for (const QString& address : QStringList{"../secret.png", "/etc/hosts", "file:///etc/hosts",
                                              "escape.png", remote, bundle.outside()}) {
        SCOPED_TRACE(address.toStdString());
        EXPECT_TRUE(browser->loadResource(QTextDocument::ImageResource, QUrl(address))
                        .value<QImage>()
                        .isNull());
        // What the document itself would fall back to: reading the address as a file.
        const QVariant resource =
            browser->document()->resource(QTextDocument::ImageResource, QUrl(address));
        // Both forms are checked because the document could draw either a decoded image or raw
        // bytes.
        EXPECT_TRUE(resource.value<QImage>().isNull());
        EXPECT_TRUE(resource.toByteArray().isEmpty());
    }
    // A style sheet request for a local path must also return an invalid QVariant.
    EXPECT_FALSE(
        browser->loadResource(QTextDocument::StyleSheetResource, QUrl("/etc/hosts")).isValid());
}

TEST(HelpRendering, RemoteImagesAreFetchedOnlyOverHttpsAndOnlyOnce) {
    // Bypasses any system proxy so the request reaches the local server directly; the default is
    // restored at the end.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QList<QTcpSocket*> connections;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            connections.append(socket);
            // The server accepts and closes at once, so the TLS handshake fails, the fetch ends in
            // an error and imageArrived never fires.
            socket->close(); // no TLS here: the fetch fails
        }
    });
    // The scheme is prefixed separately so the http and https requests differ only in scheme.
    const QString base = QString("//127.0.0.1:%1/picture.png").arg(server.serverPort());
    BundleImageProvider provider(std::nullopt);
    QSignalSpy arrived(&provider, &BundleImageProvider::imageArrived);

    // An http address returns nullopt without opening any connection.
    EXPECT_EQ(provider.image(QUrl("http:" + base)), std::nullopt);
    QTest::qWait(200);
    EXPECT_TRUE(connections.isEmpty());

    // The first https call starts a fetch and returns nullopt at once; the second, made while it
    // is pending, must not start another.
    EXPECT_EQ(provider.image(QUrl("https:" + base)), std::nullopt);
    EXPECT_EQ(provider.image(QUrl("https:" + base)), std::nullopt);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !connections.isEmpty(); }, 5000));
    QTest::qWait(300);
    // Asking after the failure must not reconnect, so connections stays at one.
    EXPECT_EQ(provider.image(QUrl("https:" + base)),
              std::nullopt); // a failed fetch is not repeated
    QTest::qWait(300);
    EXPECT_EQ(connections.size(), 1);
    EXPECT_EQ(arrived.count(), 0);
    QNetworkProxy::setApplicationProxy(QNetworkProxy::DefaultProxy);
}

TEST(HelpRendering, ImagesAreDrawnAtMostTheirNaturalWidth) {
    ImageBundle bundle;
    HelpDetail detail(bundle.images());
    detail.resize(800, 500);
    detail.show();
    detail.setTopic(HelpTopic{"t", "T", "![diagram](diagram.png)", {}});
    QTest::qWait(50);
    // Walks every block and fragment to the first image format and returns its width; -1 means no
    // image was found, which fails both checks.
    const auto imageWidth = [&] {
        QTextDocument* document = detail.browser()->document();
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                if (it.fragment().charFormat().isImageFormat()) {
                    return it.fragment().charFormat().toImageFormat().width();
                }
            }
        }
        return -1.0;
    };
    // At 800 wide the column is wider than 300, so the image keeps its natural width.
    EXPECT_EQ(imageWidth(), 300);
    detail.resize(200, 500); // a 200-wide window leaves 152 beside the 24 px margins
    QTest::qWait(50);
    // 48 is the 24-pixel document margin on each side; once that column is narrower than 300 the
    // image must be drawn exactly as wide as the column.
    const qreal column = detail.browser()->viewport()->width() - 48;
    EXPECT_LT(column, 300);
    EXPECT_EQ(imageWidth(), column);
}

TEST(HelpRendering, OnlyWebAndMailLinksOpen) {
    UrlSink sink;
    for (const char* scheme : {"http", "https", "mailto", "javascript", "ftp", "quorvel"}) {
        // Refused schemes get the sink too, so a wrongly opened link shows up in sink.opened
        // instead of reaching the desktop.
        QDesktopServices::setUrlHandler(scheme, &sink, "open");
    }
    HelpDetail detail(std::nullopt);
    detail.setTopic(HelpTopic{"t", "T", "text", {}});
    const QStringList allowed{"http://example.com/a", "https://example.com/b",
                              "mailto:someone@example.com"};
    for (const QString& address : allowed) {
        // Emitting anchorClicked directly runs the reader's link handling without a mouse click.
        emit detail.browser()->anchorClicked(QUrl(address));
    }
    for (const QString address : {"javascript:alert(1)", "ftp://example.com/x", "quorvel:open",
                                  "other-topic.md", "file:///etc/hosts", "#anchor"}) {
        emit detail.browser()->anchorClicked(QUrl(address));
        // openLink must return false for each refused address, including a relative topic name and
        // a fragment anchor.
        EXPECT_FALSE(HelpTextBrowser::openLink(QUrl(address))) << address.toStdString();
    }
    ASSERT_EQ(sink.opened.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(sink.opened[i], QUrl(allowed[i]));
    }
    // Handlers are process-wide, so they are removed before the sink is destroyed.
    for (const char* scheme : {"http", "https", "mailto", "javascript", "ftp", "quorvel"}) {
        QDesktopServices::unsetUrlHandler(scheme);
    }
}

TEST(HelpRendering, TheReaderShowsThePlaceholderWithoutATopic) {
    HelpDetail detail(std::nullopt);
    // A detail built without a topic starts on the placeholder; setting one shows the browser with
    // a 15-pixel font and a 24-pixel margin, and clearing it returns to the placeholder.
    EXPECT_TRUE(detail.showsPlaceholder());
    EXPECT_EQ(detail.placeholder()->title(), "Select a Topic");
    detail.setTopic(HelpTopic{"t", "T", "# Title\n\nBody", {}});
    EXPECT_FALSE(detail.showsPlaceholder());
    EXPECT_TRUE(detail.browser()->toPlainText().contains("Body"));
    EXPECT_EQ(detail.browser()->document()->defaultFont().pixelSize(), 15);
    EXPECT_EQ(detail.browser()->document()->documentMargin(), 24);
    detail.setTopic(std::nullopt);
    EXPECT_TRUE(detail.showsPlaceholder());
}

} // namespace

#include "HelpRenderingTest.moc"
