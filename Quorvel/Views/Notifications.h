#pragma once

#include <QObject>
#include <QString>

// In-process notifications by name, delivered at once on the GUI thread.
class NotificationCenter : public QObject {
    Q_OBJECT

public:
    static NotificationCenter& instance();
    void post(const QString& name) { emit posted(name); }

signals:
    void posted(const QString& name);
};

// Find asks the recordings search field to take the keyboard focus.
inline const QString focusRecordingsSearchNotification = QStringLiteral("QVFocusRecordingsSearch");
