#include "Views/RecordingsStates.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

using ControlDrawing::systemFont;

// Centred lines of plain text, wrapped at a fixed width with extra room
// between the lines; as tall as its text needs. Scan messages carry folder
// names, so nothing here is ever read as markup.
class WrappedText : public QWidget {
public:
    // The width is fixed here for good, but the height is set only by setText. So the widget gets
    // a height only once it receives a text that differs from the one it holds.
    WrappedText(Palette::Role role, const QFont& font, int width, double lineSpacing,
                QWidget* parent)
        : QWidget(parent), m_role(role), m_lineSpacing(lineSpacing) {
        setFont(font);
        setFixedWidth(width);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QString text() const { return m_text; }
    void setText(const QString& text) {
        if (text != m_text) {
            m_text = text;
            // The height is the laid-out text's at the fixed width, rounded up so the last line is
            // not clipped. For example, three lines of 15 px with 3 px spacing give y = 3 × 18 =
            // 54, less the trailing 3, which is 51.
            setFixedHeight(int(std::ceil(layOut(width()).second)));
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(Palette::color(m_role, palette()));
        // The text is laid out again on every paint instead of being cached. The height is only
        // needed by setText.
        const auto [layout, height] = layOut(width());
        Q_UNUSED(height);
        layout->draw(&painter, QPointF(0, 0));
    }

private:
    // Every line gets the full width and is centred by the text option. Each line is placed at the
    // running y, which then grows by the line's height plus the extra spacing.
    std::pair<std::unique_ptr<QTextLayout>, double> layOut(int width) const {
        auto layout = std::make_unique<QTextLayout>(m_text, font());
        QTextOption option(Qt::AlignHCenter);
        // A folder name with no spaces breaks mid-word instead of running past the fixed width.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout->setTextOption(option);
        layout->beginLayout();
        double y = 0;
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height() + m_lineSpacing;
        }
        layout->endLayout();
        // The spacing added after the last line is taken off again. The max keeps the height at
        // zero rather than -spacing when no line was created.
        return {std::move(layout), std::max(0.0, y - m_lineSpacing)};
    }

    Palette::Role m_role;
    double m_lineSpacing;
    QString m_text;
};

namespace {

// One of the window's symbols at a size, in a palette role.
class SymbolView : public QWidget {
public:
    SymbolView(Symbols::Symbol symbol, int side, double weight, Palette::Role role, QWidget* parent)
        : QWidget(parent), m_symbol(symbol), m_weight(weight), m_role(role) {
        // Square: the symbol is drawn into the whole rect at the given side.
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        Symbols::draw(painter, m_symbol, rect(), Palette::color(m_role, palette()), m_weight);
    }

private:
    Symbols::Symbol m_symbol;
    double m_weight;
    Palette::Role m_role;
};

const QString tagline =
    QStringLiteral("Long recordings get split into several files on the card. Quorvel finds "
                   "those pieces and joins them back into one.");

// A drag is taken only when its first item is a folder on this machine:
// a file, text or an image is refused, and nothing highlights for it.
std::optional<QString> draggedFolder(const QMimeData* data) {
    // Null mime data is treated as an empty drag. Only the first URL is looked at, so any further
    // items are ignored.
    const auto urls = data ? data->urls() : QList<QUrl>();
    if (urls.isEmpty() || !urls.first().isLocalFile()) {
        return std::nullopt;
    }
    const QString path = urls.first().toLocalFile();
    // The path is checked on the disk at each call. This happens both on drag enter and again on
    // drop.
    return QFileInfo(path).isDir() ? std::optional<QString>(path) : std::nullopt;
}

} // namespace

// --- empty state -------------------------------------------------------------------------

EmptyStateView::EmptyStateView(ConversionViewModel& viewModel, QWidget* parent)
    : QWidget(parent), m_viewModel(viewModel) {
    setAcceptDrops(true);
    auto* outer = new QVBoxLayout(this);
    // The card is about as tall as the pane at the window's smallest: no
    // margins of the style's around it.
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(14);
    // The stretches above and below the card centre it vertically in the pane.
    outer->addStretch(1);
    m_card = new QWidget(this);
    m_card->setFixedWidth(int(cardWidth));
    outer->addWidget(m_card, 0, Qt::AlignHCenter);
    outer->addStretch(1);

    auto* column = new QVBoxLayout(m_card);
    column->setContentsMargins(30, 44, 30, 44);
    column->setSpacing(12);
    column->addWidget(
        new SymbolView(Symbols::Symbol::sdcard, 34, 0.45, Palette::Role::textTertiary, m_card), 0,
        Qt::AlignHCenter);
    auto* title = new QVText(QStringLiteral("Choose a folder or drop a card to begin"),
                             Palette::Role::textPrimary, systemFont(16, QFont::DemiBold), m_card);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    // The body wraps at 300 px with 3 px between lines. That fits inside the 420 px card less its
    // 30 px side margins.
    m_body = new WrappedText(Palette::Role::textSecondary, systemFont(12), 300, 3, m_card);
    column->addWidget(m_body, 0, Qt::AlignHCenter);
    column->addSpacing(6);
    m_choose =
        new QVButton(QStringLiteral("Choose Folder\u2026"), QVButton::Kind::primary, true, m_card);
    column->addWidget(m_choose, 0, Qt::AlignHCenter);

    connect(m_choose, &QAbstractButton::clicked, &m_viewModel,
            &ConversionViewModel::chooseSourceFolder);
    // The body depends on the status, the source and the groups, so a change to any of them
    // re-decides it.
    for (auto signal :
         {&ConversionViewModel::statusMessageChanged, &ConversionViewModel::sourceFolderChanged,
          &ConversionViewModel::groupsChanged}) {
        connect(&m_viewModel, signal, this, &EmptyStateView::refresh);
    }
    // Sets the right body before any signal has fired.
    refresh();
}

QString EmptyStateView::bodyText() const {
    return m_body->text();
}

void EmptyStateView::refresh() {
    // Only a scan of the chosen source that found nothing has something to
    // say here; before any choice the tagline stands, whatever the status.
    const bool foundNothing =
        m_viewModel.statusMessage() && m_viewModel.sourceFolder() && m_viewModel.groups().isEmpty();
    m_body->setText(foundNothing ? *m_viewModel.statusMessage() : tagline);
}

void EmptyStateView::dragEnterEvent(QDragEnterEvent* event) {
    // Ignoring the enter means no drop is offered and the border stays at rest.
    if (!draggedFolder(event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    setDropTargeted(true);
}

void EmptyStateView::dragLeaveEvent(QDragLeaveEvent*) {
    setDropTargeted(false);
}

void EmptyStateView::dropEvent(QDropEvent* event) {
    // The highlight is cleared before the check, so it goes away even when the drop is refused.
    setDropTargeted(false);
    const std::optional<QString> folder = draggedFolder(event->mimeData());
    if (!folder) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    m_viewModel.setSource(*folder);
}

// Repaints only on a real change, since the border is the only thing that depends on this flag.
void EmptyStateView::setDropTargeted(bool targeted) {
    if (m_dropTargeted != targeted) {
        m_dropTargeted = targeted;
        update();
    }
}

QColor EmptyStateView::borderColor() const {
    if (!m_dropTargeted) {
        return Palette::overlay(0.16, palette());
    }
    QColor accent = Palette::accent();
    accent.setAlphaF(0.7f);
    return accent;
}

void EmptyStateView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    constexpr double lineWidth = 1.5;
    QPen pen(borderColor(), lineWidth);
    // QPen dash lengths count in pen widths. At width 1.5, 4 units give 6 px on and about 3.33
    // units give 5 px off.
    pen.setDashPattern({6 / lineWidth, 5 / lineWidth}); // in line widths: 6 on, 5 off
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The stroke is inset by half its width so it lies wholly inside the card's rectangle and is
    // not cut by it.
    const double inset = lineWidth / 2;
    painter.drawRoundedRect(QRectF(m_card->geometry()).adjusted(inset, inset, -inset, -inset), 14,
                            14);
}

// --- scanning state ----------------------------------------------------------------------

ActivitySpinner::ActivitySpinner(QWidget* parent) : QWidget(parent) {
    // Fixed at the 32×32 hint. The spokes reach 14 px from the centre, inside the 16 px half-side.
    setFixedSize(sizeHint());
    // Twelve steps of 80 ms make one turn in 960 ms.
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % 12;
        update();
    });
}

void ActivitySpinner::showEvent(QShowEvent*) {
    // The timer runs only while the spinner is shown, which is also what isSpinning reports.
    m_timer.start();
}

void ActivitySpinner::hideEvent(QHideEvent*) {
    m_timer.stop();
}

void ActivitySpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(QRectF(rect()).center());
    const QColor amber = Palette::amber(palette());
    // Twelve spokes, the newest brightest, fading behind it as it turns.
    for (int spoke = 0; spoke < 12; ++spoke) {
        // The spoke matching m_step has age 0 and is fully opaque; each earlier spoke is one step
        // older. Spoke 11 behind it has age 11 and alpha 1 - 0.77 = 0.23.
        const int age = (m_step - spoke + 12) % 12;
        QColor color = amber;
        color.setAlphaF(float(1.0 - age * 0.07));
        QPen pen(color, 2.6, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        painter.save();
        // Each spoke is turned 30° from the last. It is drawn from 8 to 14 px above the centre,
        // since negative y points up.
        painter.rotate(spoke * 30.0);
        painter.drawLine(QPointF(0, -8), QPointF(0, -14));
        painter.restore();
    }
}

ScanningStateView::ScanningStateView(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setSpacing(14);
    // The stretches on both ends keep the spinner and the two lines centred vertically together.
    column->addStretch(1);
    m_spinner = new ActivitySpinner(this);
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    auto* title = new QVText(QStringLiteral("Scanning card\u2026"), Palette::Role::textPrimary,
                             systemFont(14, QFont::DemiBold), this);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto* line = new QVText(QStringLiteral("grouping by recording time & metadata"),
                            Palette::Role::textSecondary, systemFont(12), this);
    line->setAlignment(Qt::AlignCenter);
    column->addWidget(line);
    column->addStretch(1);
}
