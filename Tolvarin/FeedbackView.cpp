/*
 * The feedback form widget, which holds a form page and a sent page in a QStackedWidget. Each edit
 * is copied into m_draft and followed by refresh. refresh recomputes the page, the buttons, the
 * footer message and the consent highlight from FeedbackFormState. send copies the draft and
 * starts runSend, which awaits FeedbackSubmitter and calls finishSend only if the view still
 * exists and m_sendNumber is unchanged. Cancel, Done, closing and destruction all go through
 * cancelSending, which bumps that number and aborts the send in flight.
 */
#include "FeedbackView.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QEasingCurve>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

constexpr int formWidth = 460;
constexpr int formHeight = 540;
// The failure tone uses this fixed red in every palette.
const QColor failureRed(0xD7, 0x00, 0x15);

QLabel* captionLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    // Captions are drawn at 85% of the font size, in the palette's placeholder colour.
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    label->setPalette(palette);
    return label;
}

// A caption above its field, as every text field of the form is shown.
QWidget* labelledField(const QString& caption, QWidget* field, QWidget* parent) {
    auto* group = new QWidget(parent);
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(captionLabel(caption, group));
    layout->addWidget(field);
    return group;
}

QLineEdit* lineEdit(const QString& placeholder, const QString& name, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setPlaceholderText(placeholder);
    edit->setObjectName(name);
    return edit;
}

QString rgba(const QColor& color, double alpha) {
    // Formats a colour for a style sheet with the alpha to three decimals. For example, (10, 20,
    // 30) at 0.5 gives "rgba(10, 20, 30, 0.500)".
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(alpha, 0, 'f', 3);
}

} // namespace

FeedbackView::FeedbackView(FeedbackConfig config, FeedbackEnvironment environment,
                           std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), m_config(std::move(config)), m_environment(std::move(environment)),
      m_onClose(std::move(onClose)) {
    setFixedSize(formWidth, formHeight);
    QPalette tinted = palette();
    // An invalid accent leaves the style's own highlight colour.
    if (m_config.accent.isValid()) {
        tinted.setColor(QPalette::Highlight, m_config.accent);
    }
    setPalette(tinted);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 16, 16, 16);
    auto* heading = new QLabel(QStringLiteral("Send Feedback"), header);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    headerRow->addWidget(heading);
    headerRow->addStretch();
    QLabel* caption = captionLabel(FeedbackFormState::headerCaption(m_environment), header);
    caption->setObjectName(QStringLiteral("headerCaption"));
    headerRow->addWidget(caption);
    outer->addWidget(header);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    outer->addWidget(divider);

    // The form is page 0 and the sent screen is page 1; refresh relies on this order.
    m_pages = new QStackedWidget(this);
    m_pages->addWidget(buildForm());
    m_pages->addWidget(buildSentScreen());
    outer->addWidget(m_pages, 1);

    // The highlight strength fades between 0 and 1. Painting 0 now shows the frame unhighlighted
    // until the first change.
    m_consentFade = new QVariantAnimation(this);
    m_consentFade->setDuration(150);
    m_consentFade->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_consentFade, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { paintConsentHighlight(value.toDouble()); });
    paintConsentHighlight(0.0);

    // refresh reads widgets from both pages and the animation, so it must run after all of them
    // exist.
    refresh();
}

FeedbackView::~FeedbackView() {
    // Aborts a request still in flight, and makes any late result be ignored.
    cancelSending();
}

QWidget* FeedbackView::buildForm() {
    auto* form = new QWidget(this);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);

    auto* picker = new QWidget(form);
    auto* pickerRow = new QHBoxLayout(picker);
    pickerRow->setContentsMargins(0, 0, 0, 0);
    pickerRow->setSpacing(0);
    m_typeGroup = new QButtonGroup(picker);
    m_typeGroup->setExclusive(true);
    for (FeedbackType type : FeedbackTypes::allCases()) {
        auto* segment = new QPushButton(FeedbackTypes::label(type), picker);
        segment->setCheckable(true);
        // Without auto-default, Enter does not press a segment, so the default Send button stays
        // the one Enter triggers.
        segment->setAutoDefault(false);
        segment->setObjectName(QStringLiteral("type-") + FeedbackTypes::rawValue(type));
        segment->setChecked(type == m_draft.type);
        // The button id is the enum's value, which idClicked turns back into a FeedbackType.
        m_typeGroup->addButton(segment, int(type));
        pickerRow->addWidget(segment, 1);
    }
    connect(m_typeGroup, &QButtonGroup::idClicked, this, [this](int id) {
        m_draft.type = FeedbackType(id);
        refresh();
    });
    column->addWidget(picker);

    m_title = lineEdit(QStringLiteral("A short summary"), QStringLiteral("title"), form);
    connect(m_title, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_draft.title = text;
        refresh();
    });
    column->addWidget(labelledField(QStringLiteral("Title"), m_title, form));

    m_body = new QPlainTextEdit(form);
    m_body->setObjectName(QStringLiteral("body"));
    m_body->setMinimumHeight(130);
    // Tab moves to the next field instead of inserting a tab into the description.
    m_body->setTabChangesFocus(true);
    connect(m_body, &QPlainTextEdit::textChanged, this, [this] {
        m_draft.body = m_body->toPlainText();
        refresh();
    });
    QWidget* description = labelledField(QStringLiteral("Description"), m_body, form);
    column->addWidget(description, 1); // the only row that grows

    auto* contact = new QWidget(form);
    auto* contactRow = new QHBoxLayout(contact);
    contactRow->setContentsMargins(0, 0, 0, 0);
    contactRow->setSpacing(10);
    m_reporter = lineEdit(QStringLiteral("Anonymous"), QStringLiteral("reporter"), contact);
    m_email = lineEdit(QStringLiteral("so I can reply"), QStringLiteral("email"), contact);
    connect(m_reporter, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_draft.reporter = text;
        refresh();
    });
    connect(m_email, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_draft.email = text;
        refresh();
    });
    contactRow->addWidget(labelledField(QStringLiteral("Name (optional)"), m_reporter, contact));
    contactRow->addWidget(labelledField(QStringLiteral("Email (optional)"), m_email, contact));
    column->addWidget(contact);

    // The checkbox exists only when a log provider is given, so m_attachLog stays null otherwise.
    if (m_config.logProvider) {
        m_attachLog = new QCheckBox(QStringLiteral("Attach recent diagnostic log"), form);
        m_attachLog->setObjectName(QStringLiteral("attachLog"));
        connect(m_attachLog, &QCheckBox::toggled, this, &FeedbackView::attachLogChanged);
        column->addWidget(m_attachLog);
    }

    m_consentFrame = new QFrame(form);
    m_consentFrame->setObjectName(QStringLiteral("consentFrame"));
    auto* consentRow = new QHBoxLayout(m_consentFrame);
    consentRow->setContentsMargins(8, 6, 8, 6);
    m_consent =
        new QCheckBox(QStringLiteral("This may be listed publicly on the feedback board."), form);
    m_consent->setObjectName(QStringLiteral("consent"));
    connect(m_consent, &QCheckBox::toggled, this, [this](bool on) {
        m_draft.consent = on;
        refresh();
    });
    consentRow->addWidget(m_consent);
    column->addWidget(m_consentFrame);

    auto* footer = new QHBoxLayout;
    m_messageIcon = new QLabel(form);
    m_messageIcon->setObjectName(QStringLiteral("messageIcon"));
    m_message = new QLabel(form);
    m_message->setObjectName(QStringLiteral("message"));
    // Server replies and network errors are shown here as they come.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    // Limits the message to two lines of text.
    m_message->setMaximumHeight(m_message->fontMetrics().lineSpacing() * 2 + 2);
    m_message->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    footer->addWidget(m_messageIcon);
    footer->addWidget(m_message, 1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), form);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &FeedbackView::closeForm);
    m_sendButton = new QPushButton(QStringLiteral("Send"), form);
    m_sendButton->setObjectName(QStringLiteral("send"));
    // Enter sends from the form page; refresh moves the default to Done on the sent page.
    m_sendButton->setDefault(true);
    connect(m_sendButton, &QPushButton::clicked, this, &FeedbackView::send);
    footer->addWidget(m_cancel);
    footer->addWidget(m_sendButton);
    column->addLayout(footer);
    return form;
}

QWidget* FeedbackView::buildSentScreen() {
    auto* screen = new QWidget(this);
    auto* column = new QVBoxLayout(screen);
    column->setSpacing(14);
    column->addStretch();
    auto* check = new QLabel(QStringLiteral("\u2714"), screen);
    QFont big = check->font();
    big.setPixelSize(44);
    check->setFont(big);
    QPalette accent = check->palette();
    accent.setColor(QPalette::WindowText, m_config.accent);
    check->setPalette(accent);
    check->setAlignment(Qt::AlignCenter);
    column->addWidget(check);
    m_thanks = new QLabel(screen);
    m_thanks->setObjectName(QStringLiteral("thanks"));
    m_thanks->setAlignment(Qt::AlignCenter);
    QFont larger = m_thanks->font();
    larger.setPointSizeF(larger.pointSizeF() * 1.25);
    m_thanks->setFont(larger);
    column->addWidget(m_thanks);
    m_done = new QPushButton(QStringLiteral("Done"), screen);
    m_done->setObjectName(QStringLiteral("done"));
    connect(m_done, &QPushButton::clicked, this, &FeedbackView::closeForm);
    column->addWidget(m_done, 0, Qt::AlignHCenter);
    column->addStretch();
    return screen;
}

void FeedbackView::send() {
    // Repeats the button's enablement test, so a send through Enter is ignored while invalid or
    // already sending.
    if (!FeedbackFormState::sendEnabled(m_draft, m_phase)) {
        return;
    }
    // Numbers this send, so a result arriving after a later send or a cancel can be recognised as
    // stale and dropped.
    const quint64 number = ++m_sendNumber;
    setPhase({FeedbackPhase::Kind::sending, {}});
    // Parented to the view, so it goes away with the view. Otherwise runSend deletes it when the
    // send ends.
    auto* cancellation = new FeedbackCancellation(this);
    m_cancellation = cancellation;
    // The copy of the draft is what is sent: edits from now on do not reach it.
    runSend(QPointer<FeedbackView>(this), number, FeedbackSubmitter{m_config, m_environment},
            m_draft, QPointer<FeedbackCancellation>(cancellation));
}

// Every argument is taken by value so it lives in the coroutine frame. The view is held through a
// QPointer because it may be deleted while the request is out.
QCoro::Task<> FeedbackView::runSend(QPointer<FeedbackView> view, quint64 sendNumber,
                                    FeedbackSubmitter submitter, FeedbackDraft draft,
                                    QPointer<FeedbackCancellation> cancellation) {
    auto submission = submitter.submit(std::move(draft), cancellation);
    const std::optional<FeedbackError> error = co_await submission;
    // The cancellation object is deleted whether or not the result is used.
    if (cancellation) {
        cancellation->deleteLater();
    }
    // The form may have been closed, or this send cancelled, meanwhile.
    if (!view || view->m_sendNumber != sendNumber) {
        co_return;
    }
    view->finishSend(error);
}

void FeedbackView::finishSend(const std::optional<FeedbackError>& error) {
    // Cleared so a later cancelSending does not touch a cancellation already scheduled for
    // deletion.
    m_cancellation = nullptr;
    if (error) {
        setPhase(FeedbackPhase::failed(error->message()));
    } else {
        setPhase({FeedbackPhase::Kind::sent, {}});
    }
}

void FeedbackView::cancelSending() {
    // The number is bumped even when nothing is in flight, so any result still to come is dropped.
    ++m_sendNumber;
    if (m_cancellation) {
        m_cancellation->cancel();
        m_cancellation = nullptr;
    }
}

void FeedbackView::closeForm() {
    cancelSending();
    // The host's close callback takes precedence; without one the view closes its own window.
    if (m_onClose) {
        m_onClose();
    } else {
        window()->close();
    }
}

void FeedbackView::setPhase(FeedbackPhase phase) {
    // An equal phase, including the same failure text, causes no refresh and no phaseChanged
    // signal.
    if (m_phase == phase) {
        return;
    }
    m_phase = std::move(phase);
    refresh();
    emit phaseChanged();
}

void FeedbackView::attachLogChanged(bool on) {
    m_draft.attachLog = on;
    // Taken when the box is ticked, not when the report is sent.
    if (on && m_config.logProvider) {
        const std::optional<QString> log = m_config.logProvider();
        m_draft.attachedLog =
            log ? std::optional<QString>(FeedbackDraft::homeShownAsTilde(*log, QDir::homePath()))
                : std::nullopt;
    } else {
        // Unticking drops the excerpt, so ticking again fetches a fresh one.
        m_draft.attachedLog = std::nullopt;
    }
    refresh();
}

void FeedbackView::refresh() {
    const bool sent = m_phase.kind == FeedbackPhase::Kind::sent;
    m_pages->setCurrentIndex(sent ? 1 : 0);
    // The default button follows the visible page, so Enter presses Done after a successful send.
    m_sendButton->setDefault(!sent);
    m_done->setDefault(sent);
    // Set on every refresh so the thanks text matches the type chosen.
    m_thanks->setText(FeedbackFormState::thanksText(m_draft.type));

    m_sendButton->setText(FeedbackFormState::sendTitle(m_phase));
    m_sendButton->setEnabled(FeedbackFormState::sendEnabled(m_draft, m_phase));

    const std::optional<FeedbackFooterMessage> message =
        FeedbackFormState::footerMessage(m_draft, m_phase);
    m_message->setText(message ? message->text : QString());
    m_messageIcon->setVisible(message.has_value());
    if (message) {
        // A hint gets the placeholder colour and an information icon. A failure gets red and a
        // warning icon. The consent message gets the accent colour and keeps the information icon.
        QColor colour = palette().color(QPalette::PlaceholderText);
        QStyle::StandardPixmap icon = QStyle::SP_MessageBoxInformation;
        if (message->tone == FeedbackFooterMessage::Tone::failure) {
            colour = failureRed;
            icon = QStyle::SP_MessageBoxWarning;
        } else if (message->tone == FeedbackFooterMessage::Tone::consent) {
            colour = m_config.accent;
        }
        QPalette tinted = m_message->palette();
        tinted.setColor(QPalette::WindowText, colour);
        m_message->setPalette(tinted);
        // The icon is sized to the height of one line of the message text.
        const int side = m_message->fontMetrics().height();
        m_messageIcon->setPixmap(style()->standardIcon(icon).pixmap(side, side));
    }

    const bool highlight = FeedbackFormState::onlyConsentMissing(m_draft);
    if (highlight != m_consentHighlighted) {
        m_consentHighlighted = highlight;
        m_consentFade->stop();
        // The fade starts from wherever the animation currently is, so reversing midway has no
        // jump. For example, if consent is ticked at strength 0.4, the frame fades from 0.4 to 0.
        // Before the first run there is no current value, so the fade starts from the opposite
        // end.
        m_consentFade->setStartValue(m_consentFade->currentValue().isValid()
                                         ? m_consentFade->currentValue().toDouble()
                                         : (highlight ? 0.0 : 1.0));
        m_consentFade->setEndValue(highlight ? 1.0 : 0.0);
        m_consentFade->start();
    }
}

void FeedbackView::paintConsentHighlight(double strength) {
    // Strength scales both alphas. At 1 the background is 0.12 and the border 0.55 of the accent;
    // at 0 both are transparent.
    m_consentFrame->setStyleSheet(
        QStringLiteral("QFrame#consentFrame { border-radius: 6px; background: %1; "
                       "border: 1px solid %2; }")
            .arg(rgba(m_config.accent, 0.12 * strength), rgba(m_config.accent, 0.55 * strength)));
}
