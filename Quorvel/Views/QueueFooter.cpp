/*
 * Implements two small drawing widgets and the queue footer. QVRunsText draws text runs left to
 * right, each in its own weight and palette role; QVSymbolView draws one symbol in a fixed square.
 * QueueFooter stacks three notice rows above a main row of summary, time left, outcome bar and
 * Start/Stop. refresh reads everything again from QueueManager whenever one of five queue signals
 * fires or the palette changes. A one-second timer runs only while processing and updates just the
 * time-left text between those signals.
 */
#include "Views/QueueFooter.h"

#include "Platform/FileManagerReveal.h"
#include "Queue/QueueManager.h"
#include "Views/ControlDrawing.h"
#include "Views/DesignControls.h"

#include <QDateTime>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

using ControlDrawing::systemFont;
using namespace FooterPresenter;

// --- QVRunsText ---------------------------------------------------------------------------

QVRunsText::QVRunsText(double pixelSize, Palette::Role baseRole, QWidget* parent)
    : QWidget(parent), m_pixelSize(pixelSize), m_baseRole(baseRole) {}

void QVRunsText::setRuns(QList<TextRun> runs) {
    // refresh sets the runs on every queue signal; an unchanged list skips the relayout and the
    // repaint.
    if (runs == m_runs) {
        return;
    }
    m_runs = std::move(runs);
    updateGeometry();
    update();
}

QFont QVRunsText::fontFor(Weight weight) const {
    switch (weight) {
    case Weight::bold:
        return systemFont(m_pixelSize, QFont::Bold);
    case Weight::semibold:
        return systemFont(m_pixelSize, QFont::DemiBold);
    case Weight::regular:
        break;
    }
    return systemFont(m_pixelSize);
}

QSize QVRunsText::sizeHint() const {
    double width = 0;
    // Starting from the regular font's height gives an empty run list the height of one line.
    double height = QFontMetricsF(systemFont(m_pixelSize)).height();
    for (const TextRun& run : m_runs) {
        const QFontMetricsF metrics(fontFor(run.weight));
        width += metrics.horizontalAdvance(run.text);
        height = std::max(height, metrics.height());
    }
    // The width is the sum of each run's advance, rounded up plus one pixel; the height is the
    // tallest run's line height.
    return {int(std::ceil(width)) + 1, int(std::ceil(height))};
}

void QVRunsText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    double x = 0;
    for (const TextRun& run : m_runs) {
        const QFont font = fontFor(run.weight);
        painter.setFont(font);
        // A run without a role of its own takes the widget's base role.
        painter.setPen(Palette::color(run.role.value_or(m_baseRole), palette()));
        const QFontMetricsF metrics(font);
        // Each run's line box is centred vertically on its own metrics, so bold and regular runs
        // share one visual middle.
        const double baseline = (height() - metrics.height()) / 2 + metrics.ascent();
        painter.drawText(QPointF(x, baseline), run.text);
        x += metrics.horizontalAdvance(run.text);
    }
}

// --- QVSymbolView -------------------------------------------------------------------------

QVSymbolView::QVSymbolView(Symbols::Symbol symbol, Palette::Role role, int side, QWidget* parent)
    : QWidget(parent), m_symbol(symbol), m_role(role), m_side(side) {
    setFixedSize(side, side);
}

void QVSymbolView::setRole(Palette::Role role) {
    // Repaints only when the role actually changes.
    if (role != m_role) {
        m_role = role;
        update();
    }
}

void QVSymbolView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Symbols::draw(painter, m_symbol, rect(), Palette::color(m_role, palette()));
}

// --- QueueFooter --------------------------------------------------------------------------

namespace {

QHBoxLayout* noticeLayout(QWidget* row, int spacing) {
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

QueueFooter::QueueFooter(QueueManager& queue, Reveal reveal, QWidget* parent)
    : QWidget(parent), m_queue(queue), m_revealFile(std::move(reveal)) {
    // An empty Reveal falls back to the platform's file-manager reveal.
    if (!m_revealFile) {
        m_revealFile = &FileManagerReveal::reveal;
    }
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(16, 10, 16, 10);
    stack->setSpacing(6);

    m_slowRow = new QWidget(this);
    auto* slow = noticeLayout(m_slowRow, 6);
    slow->addWidget(new QVSymbolView(Symbols::Symbol::exclamationTriangleFill, Palette::Role::amber,
                                     12, m_slowRow));
    m_slowText = new QVText(QString(), Palette::Role::amber, systemFont(11), m_slowRow);
    slow->addWidget(m_slowText);
    slow->addStretch(1);
    stack->addWidget(m_slowRow);

    m_persistenceRow = new QWidget(this);
    auto* persistence = noticeLayout(m_persistenceRow, 6);
    persistence->addWidget(new QVSymbolView(Symbols::Symbol::externalDriveExclamation,
                                            Palette::Role::red, 12, m_persistenceRow));
    m_persistenceText = new QVText(QString(), Palette::Role::red, systemFont(11), m_persistenceRow);
    persistence->addWidget(m_persistenceText);
    persistence->addStretch(1);
    stack->addWidget(m_persistenceRow);

    m_recoveryRow = new QWidget(this);
    auto* recovery = noticeLayout(m_recoveryRow, 8);
    m_recoverySymbol = new QVSymbolView(Symbols::Symbol::externalDriveExclamation,
                                        Palette::Role::amber, 12, m_recoveryRow);
    m_recoveryMessage = new QLabel(m_recoveryRow);
    m_recoveryMessage->setTextFormat(Qt::PlainText);
    m_recoveryMessage->setWordWrap(true);
    m_recoveryMessage->setFont(systemFont(11));
    m_reveal = new QVButton(revealTitle, QVButton::Kind::standard, false, m_recoveryRow);
    m_reveal->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    recovery->addWidget(m_recoverySymbol);
    recovery->addWidget(m_recoveryMessage, 1);
    recovery->addWidget(m_reveal);
    stack->addWidget(m_recoveryRow);
    // m_retainedPath is empty whenever there is no recovery state, so a click then does nothing.
    connect(m_reveal, &QAbstractButton::clicked, this, [this] {
        if (!m_retainedPath.isEmpty()) {
            m_revealFile(m_retainedPath);
        }
    });

    auto* main = new QHBoxLayout;
    main->setSpacing(16);
    m_summary = new QVRunsText(12, Palette::Role::textSecondary, this);
    m_eta = new QVText(QString(), Palette::Role::textSecondary, systemFont(12), this);
    m_outcome = new QVQueueOutcomeBar(this);
    // The "Start" text is only a first value; refresh sets the title, kind and enabled state from
    // the queue's counts.
    m_startStop = new QVButton(QStringLiteral("Start"), QVButton::Kind::primary, true, this);
    main->addWidget(m_summary);
    main->addWidget(m_eta);
    main->addWidget(m_outcome, 1);
    main->addWidget(m_startStop);
    stack->addLayout(main);

    // The action is chosen by the queue's processing state at the moment of the click, not by the
    // button's current label.
    connect(m_startStop, &QAbstractButton::clicked, this, [this] {
        if (m_queue.isProcessing()) {
            m_queue.stopAll();
        } else {
            m_queue.startProcessing(false);
        }
    });

    // Ticks once a second so the time left counts down between queue signals.
    m_tick = new QTimer(this);
    m_tick->setInterval(1000);
    connect(m_tick, &QTimer::timeout, this, &QueueFooter::refreshTimeLeft);

    // Each of these five signals leads to the same full refresh.
    for (auto signal :
         {&QueueManager::jobsChanged, &QueueManager::isProcessingChanged,
          &QueueManager::slowSpeedWarningChanged, &QueueManager::persistenceErrorChanged,
          &QueueManager::recoveryStateChanged}) {
        connect(&m_queue, signal, this, &QueueFooter::refresh);
    }
    refresh();
}

void QueueFooter::refresh() {
    // The counts are taken once, so the summary, the outcome bar and the button all show the same
    // snapshot.
    const Counts counts = Counts::of(m_queue);
    m_summary->setRuns(FooterPresenter::summary(counts));
    QList<ControlDrawing::BarSegment> segments;
    for (const Segment& segment : outcomeSegments(counts)) {
        // Colours are resolved from the palette here, so a palette change needs a refresh to
        // update them.
        segments.append({segment.fraction, Palette::color(segment.role, palette())});
    }
    m_outcome->setSegments(segments);

    const StartStop button = startStop(counts);
    m_startStop->setText(button.title);
    m_startStop->setKind(button.isStop ? QVButton::Kind::stop : QVButton::Kind::primary);
    m_startStop->setEnabled(button.enabled);

    // Without a warning the old text is left in place, but the row is hidden just below.
    if (const auto& warning = m_queue.slowSpeedWarning()) {
        m_slowText->setText(FooterPresenter::slowSpeedText(*warning));
    }
    m_slowRow->setVisible(m_queue.slowSpeedWarning().has_value());
    m_persistenceText->setText(m_queue.persistenceError().value_or(QString()));
    m_persistenceRow->setVisible(m_queue.persistenceError().has_value());

    if (const auto& state = m_queue.recoveryState()) {
        const RecoveryNotice notice = recoveryNotice(*state, m_queue.persistenceError());
        m_recoverySymbol->setRole(notice.role);
        QPalette colours = m_recoveryMessage->palette();
        // The message colour follows the notice's role, for example amber or red, and it is set on
        // the label's own palette.
        colours.setColor(QPalette::WindowText, Palette::color(notice.role, palette()));
        m_recoveryMessage->setPalette(colours);
        m_recoveryMessage->setText(notice.message);
        m_recoveryMessage->setToolTip(notice.messageToolTip);
        m_reveal->setToolTip(notice.revealToolTip);
        // Kept for the Reveal button; an empty path makes a click do nothing.
        m_retainedPath = notice.retainedPath;
    } else {
        m_retainedPath.clear();
    }
    m_recoveryRow->setVisible(m_queue.recoveryState().has_value());

    // The timer is started or stopped only on a change, because start() on a running timer would
    // restart its one-second interval on every refresh.
    if (counts.processing != m_tick->isActive()) {
        counts.processing ? m_tick->start() : m_tick->stop();
    }
    refreshTimeLeft();
}

void QueueFooter::refreshTimeLeft() {
    // The time left is shown only while processing, and only when etaText gives a text for the
    // estimate; otherwise the label is hidden.
    const std::optional<QString> text =
        m_queue.isProcessing()
            ? etaText(m_queue.estimatedQueueTimeRemaining(QDateTime::currentDateTimeUtc()))
            : std::nullopt;
    m_eta->setText(text.value_or(QString()));
    m_eta->setVisible(text.has_value());
}

void QueueFooter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Palette::surface(palette()));
    // A 1-pixel line in the strong overlay colour separates the footer from the content above it.
    painter.fillRect(QRect(0, 0, width(), 1), Palette::overlayStrong(palette()));
}

void QueueFooter::changeEvent(QEvent* event) {
    // The segment and notice colours are taken at refresh time.
    if (event->type() == QEvent::PaletteChange) {
        refresh();
    }
    QWidget::changeEvent(event);
}
