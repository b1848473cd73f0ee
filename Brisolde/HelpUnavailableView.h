#pragma once

#include <QWidget>

class QLabel;

// The centred title and description that stand in for a list or a reader
// with nothing to show.
class HelpUnavailableView : public QWidget {
    Q_OBJECT

public:
    explicit HelpUnavailableView(QWidget* parent = nullptr);

    void setTexts(const QString& title, const QString& description);
    QString title() const;
    QString description() const;

private:
    QLabel* m_title;
    QLabel* m_description;
};
