#pragma once

#include "Views/Models/Palette.h"
#include "Views/WatchReviewSheet.h"
#include "Views/WatchSettingsPopover.h"
#include "Watch/ProcessedGroupLedger.h"
#include "Watch/WatchFolderCoordinator.h"
#include "Watch/WatchFolderEntry.h"

#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

class FolderChooser;
class QGraphicsOpacityEffect;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class QVIconButton;
class QVPathWell;
class QVSectionHead;
class QVText;
class QVSwitch;
class WatchFolderManager;
class WatchReviewButton;
class WatchStatusPillWidget;

// Wrapping text in one of the palette's roles, shown as plain text.
class QVWrappedText : public QLabel {
    Q_OBJECT
public:
    QVWrappedText(Palette::Role role, const QFont& font, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColor();
    Palette::Role m_role;
};

// One watched folder: its switch, name, status, path, output folder and what
// blocks it. It keeps nothing but a copy of the entry; every change goes to
// the manager, whose republished entry updates the row in place.
class WatchFolderRow : public QWidget {
    Q_OBJECT

public:
    WatchFolderRow(WatchFolderManager& manager, FolderChooser& chooser,
                   const WatchFolderEntry& entry, QWidget* parent = nullptr);

    void setEntry(const WatchFolderEntry& entry);
    // Re-reads the entry's status and review records from the manager.
    void refresh();

    const WatchFolderEntry& entry() const { return m_entry; }
    QString displayName() const;
    QString pillLabel() const;
    QString outputWellText() const;
    QString reviewLine() const;
    QString troubleMessage() const;
    double opacity() const;

    QVSwitch* enableSwitch() const { return m_switch; }
    QVIconButton* settingsButton() const { return m_settings; }
    QVIconButton* removeButton() const { return m_remove; }
    QVPathWell* outputWell() const { return m_well; }
    QVText* pathText() const { return m_path; }
    WatchReviewButton* reviewButton() const { return m_reviewButton; }

    // The settings popover below the settings button; it commits when it closes.
    void openSettings();
    WatchSettingsPopover* settingsPopover() const { return m_settingsPopover; }
    // The review sheet over the window, following the folder's records.
    void openReview();
    WatchReviewSheet* reviewSheet() const { return m_reviewSheet; }
    // Hands one recording's decision to the manager under its history key.
    void resolve(const WatchFolderCoordinator::ReviewRecord& record,
                 ProcessedGroupLedger::Resolution decision);

private:
    void resolveBookmarks();
    void chooseOutputFolder();

    WatchFolderManager& m_manager;
    FolderChooser& m_chooser;
    WatchFolderEntry m_entry;
    std::optional<QString> m_resolvedRoot;
    std::optional<WatchFolderEntry::OutputDestination> m_destination;
    quint64 m_resolution = 0; // answers for an older entry are dropped

    QVSwitch* m_switch;
    QVText* m_name;
    WatchStatusPillWidget* m_pill;
    QVIconButton* m_settings;
    QVIconButton* m_remove;
    QVText* m_path;
    QVPathWell* m_well;
    QWidget* m_reviewLine;
    QVText* m_review;
    WatchReviewButton* m_reviewButton;
    QVWrappedText* m_trouble;
    QGraphicsOpacityEffect* m_opacity;
    QPointer<WatchSettingsPopover> m_settingsPopover;
    QPointer<WatchReviewSheet> m_reviewSheet;
};

// The Watch Folders window's content: the header with the count and
// "Add Folder…", then the rows or, without any, the empty state.
class WatchFoldersPanel : public QWidget {
    Q_OBJECT

public:
    WatchFoldersPanel(WatchFolderManager& manager, FolderChooser& chooser,
                      QWidget* parent = nullptr);

    // Asks for a folder and hands it to the manager; a refusal is shown.
    void addFolder();

    QString countText() const;
    bool showsEmptyState() const;
    QList<WatchFolderRow*> rows() const;
    const std::optional<QString>& rejectionReason() const { return m_rejectionReason; }

signals:
    // The refusal alert is about to show (tests answer it).
    void rejectionShown(const QString& reason);

private:
    void syncRows();
    void refreshRows();
    void showRejection(const QString& reason);

    WatchFolderManager& m_manager;
    FolderChooser& m_chooser;
    std::optional<QString> m_rejectionReason;
    QVSectionHead* m_head;
    QStackedWidget* m_body;
    QVBoxLayout* m_rowsLayout;
    QHash<QUuid, WatchFolderRow*> m_rows;
};

// The "Watch Folders" window, 620 × 460 by default.
class WatchFoldersWindow : public QWidget {
    Q_OBJECT

public:
    WatchFoldersWindow(WatchFolderManager& manager, FolderChooser& chooser,
                       QWidget* parent = nullptr);
    WatchFoldersPanel& panel() { return *m_panel; }

private:
    WatchFoldersPanel* m_panel;
};
