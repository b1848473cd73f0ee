#pragma once

#include "Core/ConversionJob.h"
#include "Discovery/TimecodeDisclosure.h"
#include "Views/DesignControls.h"
#include "Views/Models/OverrideEditor.h"

#include <QAbstractButton>
#include <QFrame>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

class QueueManager;
class QHBoxLayout;
class QVBoxLayout;
class TimecodeField;

// One flagged check of a job's verification as a capsule: its symbol and
// label in the check's tint, its detail as the help text.
class VerificationChip : public QWidget {
    Q_OBJECT
public:
    VerificationChip(const VerificationCheck& check, QWidget* parent = nullptr);
    QString label() const { return m_check.label; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    VerificationCheck m_check;
};

// The popover in which the user types a job's start timecode, sets it, or
// takes it back.
class OverrideEditorPopover : public QFrame {
    Q_OBJECT
public:
    explicit OverrideEditorPopover(QWidget* parent = nullptr);
    TimecodeField* field() const { return m_field; }
    QAbstractButton* setButton() const { return m_set; }
    QAbstractButton* revertButton() const { return m_revert; }
    // Shows the editor's working value and what it offers.
    void present(const OverrideEditor& editor);
    void setOpener(QWidget* opener) { m_opener = opener; }

signals:
    void edited(const OverrideEditor::Components& components);
    void setRequested();
    void revertRequested();
    void hidden();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    TimecodeField* m_field;
    QAbstractButton* m_set;
    QAbstractButton* m_revert;
    QPointer<QWidget> m_opener;
};

// What an open queue row shows under its main line: where the output's
// timecode comes from and what the source carries, the output folder, and
// for a completed job its verification. It reads its job from the queue by
// id each time it is refreshed; the disclosure is handed in by the row, and
// is absent while it is being read.
class TimecodeDisclosurePanel : public QWidget {
    Q_OBJECT
public:
    TimecodeDisclosurePanel(QueueManager& queue, const QUuid& jobId, QWidget* parent = nullptr);

    const QUuid& jobId() const { return m_jobId; }
    void setDisclosure(const std::optional<TimecodeDisclosure>& disclosure);
    // Takes the job again from the queue.
    void refresh();

    const OverrideEditor& editor() const { return m_editor; }
    QAbstractButton* overrideButton() const { return m_pencil; }
    OverrideEditorPopover* popover() const { return m_popover; }
    QVButton* thoroughVerifyButton() const { return m_thorough; }
    QVProgressBar* verificationBar() const { return m_verifyBar; }
    // The texts the panel shows now, top to bottom, for tests and checks.
    QStringList visibleTexts() const;
    QList<VerificationChip*> chips() const;

    void openEditor();

signals:
    // The panel's height may have changed; the row grows or shrinks with it.
    void heightChanged();

private:
    const ConversionJob* job() const;
    void syncOverride();
    void applyOverride();
    void revertOverride();
    void updateBlock();
    void updateVerification(const ConversionJob& job);
    void announceHeight();

    QueueManager& m_queue;
    QUuid m_jobId;
    std::optional<TimecodeDisclosure> m_disclosure;
    std::optional<QString> m_seenOverride;
    OverrideEditor m_editor;
    int m_lastHeight = -1;

    QWidget* m_reading;
    QWidget* m_sourceRow;
    QVText* m_sourceValue;
    QWidget* m_appliedRow;
    QVText* m_appliedValue;
    QVText* m_provenance;
    QVText* m_noSignal;
    QAbstractButton* m_pencil;
    QWidget* m_passthrough;
    QVText* m_slowMotion;
    QVText* m_outputValue;
    QWidget* m_verification;
    QVText* m_sentence;
    QHBoxLayout* m_chipRow;
    QList<VerificationCheck> m_shownIssues;
    QWidget* m_verifyBarRow;
    QVProgressBar* m_verifyBar;
    QVButton* m_thorough;
    OverrideEditorPopover* m_popover;
};
