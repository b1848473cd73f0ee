#pragma once

#include "Brisolde/HelpContent.h"

#include <QTextBrowser>

#include <optional>

class BundleImageProvider;
class HelpUnavailableView;
class QStackedWidget;

// The reader's text view. Images come only from the image provider, links
// open only when they are http, https or mailto.
class HelpTextBrowser : public QTextBrowser {
    Q_OBJECT

public:
    HelpTextBrowser(std::optional<QString> imageFolder, QWidget* parent = nullptr);

    void showMarkdown(const QString& markdown);
    QVariant loadResource(int type, const QUrl& name) override;
    // Opens the address through the desktop when its scheme is allowed.
    static bool openLink(const QUrl& url);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Draws every image at its natural width or the column's, whichever is smaller.
    void fitImages();
    void imageArrived(const QUrl& url);

    BundleImageProvider* m_images;
};

// The right column of the Help window: the selected topic rendered, or
// "Select a Topic" when there is none.
class HelpDetail : public QWidget {
    Q_OBJECT

public:
    HelpDetail(std::optional<QString> imageFolder, QWidget* parent = nullptr);

    void setTopic(const std::optional<HelpTopic>& topic);
    const std::optional<HelpTopic>& topic() const { return m_topic; }
    HelpTextBrowser* browser() const { return m_browser; }
    HelpUnavailableView* placeholder() const { return m_placeholder; }
    bool showsPlaceholder() const;

private:
    std::optional<HelpTopic> m_topic;
    QStackedWidget* m_stack;
    HelpUnavailableView* m_placeholder;
    HelpTextBrowser* m_browser;
};
