#pragma once

#include "Watch/WatchFolderCoordinator.h"

#include <QPushButton>
#include <QWidget>

#include <functional>

// The capsule that shows a watched folder's status; it holds nothing but the
// two values it draws and repaints itself when either changes.
class WatchStatusPillWidget : public QWidget {
    Q_OBJECT

public:
    explicit WatchStatusPillWidget(QWidget* parent = nullptr);

    void setState(const WatchFolderCoordinator::Status& status, bool enabled);
    QString label() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont labelFont() const;

    WatchFolderCoordinator::Status m_status = WatchFolderCoordinator::Status::idle();
    bool m_enabled = true;
};

// A small push button whose click runs the newest action it was given, so a
// button reused for another record acts on that record, never on the one it
// was made for.
class WatchReviewButton : public QPushButton {
    Q_OBJECT

public:
    WatchReviewButton(const QString& title, std::function<void()> action,
                      QWidget* parent = nullptr);

    void setTitleAndAction(const QString& title, std::function<void()> action);

private:
    std::function<void()> m_action;
};
