#pragma once

#include "FeedbackConfig.h"
#include "FeedbackDraft.h"
#include "FeedbackEnvironment.h"
#include "FeedbackFormState.h"
#include "FeedbackSubmitter.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QVariantAnimation;

// The feedback form: type, title, description, name, e-mail, the optional log
// excerpt and consent; then the failure or a thank-you screen. It owns no
// window; `onClose` closes whatever hosts it (its own window when absent).
// Closing it while a report is being sent aborts the request.
class FeedbackView : public QWidget {
    Q_OBJECT
public:
    FeedbackView(FeedbackConfig config, FeedbackEnvironment environment,
                 std::function<void()> onClose = {}, QWidget* parent = nullptr);
    ~FeedbackView() override;

    const FeedbackDraft& draft() const { return m_draft; }
    const FeedbackPhase& phase() const { return m_phase; }
    // The target state of the consent box's highlight (it fades in 0.15 s).
    bool consentHighlighted() const { return m_consentHighlighted; }

    // The Send button's action; does nothing while the button is disabled.
    void send();
    // The Cancel and Done buttons' action.
    void closeForm();
    // Aborts a send in progress; its outcome is dropped.
    void cancelSending();

signals:
    void phaseChanged();

private:
    static QCoro::Task<> runSend(QPointer<FeedbackView> view, quint64 sendNumber,
                                 FeedbackSubmitter submitter, FeedbackDraft draft,
                                 QPointer<FeedbackCancellation> cancellation);
    void finishSend(const std::optional<FeedbackError>& error);
    void setPhase(FeedbackPhase phase);
    void attachLogChanged(bool on);
    void refresh();
    void paintConsentHighlight(double strength);
    QWidget* buildForm();
    QWidget* buildSentScreen();

    const FeedbackConfig m_config;
    const FeedbackEnvironment m_environment;
    const std::function<void()> m_onClose;
    FeedbackDraft m_draft;
    FeedbackPhase m_phase;
    quint64 m_sendNumber = 0;
    QPointer<FeedbackCancellation> m_cancellation;
    bool m_consentHighlighted = false;

    QStackedWidget* m_pages = nullptr;
    QButtonGroup* m_typeGroup = nullptr;
    QLineEdit* m_title = nullptr;
    QPlainTextEdit* m_body = nullptr;
    QLineEdit* m_reporter = nullptr;
    QLineEdit* m_email = nullptr;
    QCheckBox* m_attachLog = nullptr;
    QFrame* m_consentFrame = nullptr;
    QCheckBox* m_consent = nullptr;
    QVariantAnimation* m_consentFade = nullptr;
    QLabel* m_messageIcon = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_sendButton = nullptr;
    QLabel* m_thanks = nullptr;
    QPushButton* m_done = nullptr;
};
