/*
 * Shows one help topic as rendered markdown, or a placeholder when no topic is selected.
 * HelpDetail stacks a HelpUnavailableView and a HelpTextBrowser and switches between them in
 * setTopic, re-rendering only when the topic changed. HelpTextBrowser turns markdown into HTML
 * through MarkdownRenderer and answers the document's image requests from its BundleImageProvider.
 * It refits images to the column width after each render, each resize and each late-arriving
 * image. Clicked links go to openLink and never navigate the browser itself.
 */
#include "Brisolde/HelpDetail.h"

#include "Brisolde/BundleImageProvider.h"
#include "Brisolde/HelpUnavailableView.h"
#include "Brisolde/MarkdownRenderer.h"

#include <QDesktopServices>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QVBoxLayout>

namespace {

constexpr int kFontPixelSize = 15;
constexpr int kMargin = 24;

} // namespace

HelpTextBrowser::HelpTextBrowser(std::optional<QString> imageFolder, QWidget* parent)
    : QTextBrowser(parent), m_images(new BundleImageProvider(std::move(imageFolder), this)) {
    // Clicks never navigate the view, but anchorClicked still fires. An in-page "#name" link has
    // no scheme, so openLink refuses it and nothing happens.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    QFont font = document()->defaultFont();
    font.setPixelSize(kFontPixelSize);
    document()->setDefaultFont(font);
    document()->setDocumentMargin(kMargin);
    document()->setDefaultStyleSheet(
        QStringLiteral("table { border-collapse: collapse; }"
                       "th, td { border: 1px solid #888888; padding: 4px 8px; }"
                       "code, pre { font-family: monospace; }"));
    connect(this, &QTextBrowser::anchorClicked, this, [](const QUrl& url) { openLink(url); });
    connect(m_images, &BundleImageProvider::imageArrived, this, &HelpTextBrowser::imageArrived);
}

void HelpTextBrowser::showMarkdown(const QString& markdown) {
    // setHtml calls loadResource for each image. An https image not yet fetched comes back null
    // for now and is filled in later through imageArrived.
    setHtml(MarkdownRenderer::toHtml(markdown));
    fitImages();
    // A new topic starts at the top, not at the previous topic's scroll position.
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
}

bool HelpTextBrowser::openLink(const QUrl& url) {
    // The scheme is compared in lower case, so "HTTPS:" is also allowed.
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") &&
        scheme != QLatin1String("mailto")) {
        return false;
    }
    QDesktopServices::openUrl(url);
    return true;
}

QVariant HelpTextBrowser::loadResource(int type, const QUrl& name) {
    if (type != QTextDocument::ImageResource) {
        return QVariant();
    }
    // A non-null value even when nothing is found: on a null one the document
    // would read the address as a local file itself.
    return QVariant(m_images->image(name).value_or(QImage()));
}

void HelpTextBrowser::resizeEvent(QResizeEvent* event) {
    QTextBrowser::resizeEvent(event);
    // A resize changes the column width, so the images are fitted again.
    fitImages();
}

void HelpTextBrowser::imageArrived(const QUrl& url) {
    if (const auto image = m_images->image(url)) {
        // addResource puts the image in the document's cache, where fitImages and layout find it.
        // markContentsDirty then lays out the whole text again so the image takes its real size.
        document()->addResource(QTextDocument::ImageResource, url, *image);
        fitImages();
        document()->markContentsDirty(0, document()->characterCount());
    }
}

void HelpTextBrowser::fitImages() {
    // The column is the viewport width less the margin on each side, for example 600 − 2·24 = 552.
    const qreal column = viewport()->width() - 2 * document()->documentMargin();
    struct Change {
        int position;
        int length;
        QTextImageFormat format;
    };
    // Changes are gathered first and applied after the walk, because changing formats during it
    // would alter the fragments being walked.
    QList<Change> changes;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || !fragment.charFormat().isImageFormat()) {
                continue;
            }
            QTextImageFormat format = fragment.charFormat().toImageFormat();
            const QImage image = document()
                                     ->resource(QTextDocument::ImageResource, QUrl(format.name()))
                                     .value<QImage>();
            // An image that is not available yet is skipped here and fitted when imageArrived
            // runs.
            if (image.isNull()) {
                continue;
            }
            // Width in device-independent pixels: a 1200-pixel image at ratio 2 counts as 600.
            const qreal natural = image.width() / image.devicePixelRatio();
            // The floor of 1 keeps the width positive when the viewport is narrower than the
            // margins. Example: natural 600 and column 552 give 552, with the height scaled in
            // proportion.
            const qreal width = std::max<qreal>(1, std::min(natural, column));
            if (format.width() == width) {
                continue;
            }
            format.setWidth(width);
            format.setHeight(width * image.height() / image.width());
            changes.append({fragment.position(), fragment.length(), format});
        }
    }
    QTextCursor cursor(document());
    for (const Change& change : changes) {
        cursor.setPosition(change.position);
        cursor.setPosition(change.position + change.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(change.format);
    }
}

HelpDetail::HelpDetail(std::optional<QString> imageFolder, QWidget* parent)
    : QWidget(parent), m_stack(new QStackedWidget(this)),
      m_placeholder(new HelpUnavailableView(m_stack)),
      m_browser(new HelpTextBrowser(std::move(imageFolder), m_stack)) {
    m_placeholder->setTexts(tr("Select a Topic"),
                            tr("Choose a topic from the sidebar to read it here."));
    m_stack->addWidget(m_placeholder);
    m_stack->addWidget(m_browser);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);
    // The view starts on the placeholder.
    setTopic(std::nullopt);
}

void HelpDetail::setTopic(const std::optional<HelpTopic>& topic) {
    // Computed before m_topic is overwritten. When the same topic is shown again, it is not
    // re-rendered, so its scroll position is kept. A topic coming back from the placeholder is
    // rendered afresh.
    const bool sameTopic = topic && m_topic && topic->id == m_topic->id &&
                           topic->markdown == m_topic->markdown && !showsPlaceholder();
    m_topic = topic;
    if (!topic) {
        m_stack->setCurrentWidget(m_placeholder);
        return;
    }
    m_stack->setCurrentWidget(m_browser);
    if (!sameTopic) {
        m_browser->showMarkdown(topic->markdown);
    }
}

bool HelpDetail::showsPlaceholder() const {
    return m_stack->currentWidget() == m_placeholder;
}
