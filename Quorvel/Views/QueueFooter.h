#pragma once

#include "Views/Models/FooterPresenter.h"
#include "Views/Symbols.h"

#include <QWidget>

#include <functional>

class QLabel;
class QTimer;
class QueueManager;
class QVButton;
class QVQueueOutcomeBar;
class QVText;

// Text drawn in runs of their own colour and weight; colours are read at
// paint time so the line follows a change of appearance.
class QVRunsText : public QWidget {
    Q_OBJECT
public:
    QVRunsText(double pixelSize, Palette::Role baseRole, QWidget* parent = nullptr);
    void setRuns(QList<FooterPresenter::TextRun> runs);
    const QList<FooterPresenter::TextRun>& runs() const { return m_runs; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QFont fontFor(FooterPresenter::Weight weight) const;
    QList<FooterPresenter::TextRun> m_runs;
    double m_pixelSize;
    Palette::Role m_baseRole;
};

// A symbol in one of the palette's roles.
class QVSymbolView : public QWidget {
    Q_OBJECT
public:
    QVSymbolView(Symbols::Symbol symbol, Palette::Role role, int side, QWidget* parent = nullptr);
    void setRole(Palette::Role role);
    Palette::Role role() const { return m_role; }
    QSize sizeHint() const override { return {m_side, m_side}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Symbols::Symbol m_symbol;
    Palette::Role m_role;
    int m_side;
};

// The main window's lower edge: Start or Stop, the summary line, the time
// left, the outcome bar, and the slow-speed, persistence and queue-file
// recovery notices while the queue reports them. It keeps no state of its
// own: everything is read again from the queue whenever it announces a change.
class QueueFooter : public QWidget {
    Q_OBJECT
public:
    using Reveal = std::function<void(const QString& path)>;
    // `reveal` shows the retained queue file; the file manager's when none is given.
    explicit QueueFooter(QueueManager& queue, Reveal reveal = {}, QWidget* parent = nullptr);

    QVButton* startStopButton() const { return m_startStop; }
    QVRunsText* summary() const { return m_summary; }
    QVText* timeLeft() const { return m_eta; }
    QWidget* slowSpeedRow() const { return m_slowRow; }
    QVText* slowSpeedText() const { return m_slowText; }
    QWidget* persistenceRow() const { return m_persistenceRow; }
    QVText* persistenceText() const { return m_persistenceText; }
    QWidget* recoveryRow() const { return m_recoveryRow; }
    QLabel* recoveryMessage() const { return m_recoveryMessage; }
    QVSymbolView* recoverySymbol() const { return m_recoverySymbol; }
    QVButton* revealButton() const { return m_reveal; }
    QVQueueOutcomeBar* outcomeBar() const { return m_outcome; }

public slots:
    void refresh();

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* event) override;

private:
    void refreshTimeLeft();

    QueueManager& m_queue;
    Reveal m_revealFile;
    QString m_retainedPath;
    QTimer* m_tick;
    QWidget* m_slowRow;
    QVText* m_slowText;
    QWidget* m_persistenceRow;
    QVText* m_persistenceText;
    QWidget* m_recoveryRow;
    QVSymbolView* m_recoverySymbol;
    QLabel* m_recoveryMessage;
    QVButton* m_reveal;
    QVRunsText* m_summary;
    QVText* m_eta;
    QVQueueOutcomeBar* m_outcome;
    QVButton* m_startStop;
};
