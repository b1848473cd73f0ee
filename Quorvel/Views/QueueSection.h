#pragma once

#include "App/ConversionViewModel.h"
#include "Core/ConversionJob.h"
#include "Views/DesignControls.h"
#include "Views/Models/Palette.h"
#include "Views/TimecodeDisclosureLoader.h"
#include "Views/TimecodeDisclosurePanel.h"

#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <functional>

class QueueManager;

// The queue's jobs keyed by id, row for row as the queue holds them. It
// follows the queue's row announcements (inserted, removed, one job changed,
// list replaced), so a row keeps its place and its persistent index while
// other jobs come and go, and a change of one job repaints that row alone.
// While the queue runs, the current job's row is refreshed once a second,
// for its time left.
class QueueModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { JobIdRole = Qt::UserRole + 1 };

    explicit QueueModel(QueueManager& queue, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // The job of the row; none when the row is out of range.
    const ConversionJob* job(int row) const;
    // The row of the job; none when it is not in the queue.
    std::optional<int> rowOf(const QUuid& id) const;
    QueueManager& queue() const { return m_queue; }

private:
    void tick();

    QueueManager& m_queue;
    QTimer m_ticker;
};

// What a row's action buttons do.
enum class QueueRowAction { retry, reveal, remove };

// Paints a job's main line (chevron, name, bar, status, progress or meta
// line, seal and buttons) and, for a pending job aimed at another folder than
// the current Output folder, the destination line under it. An open row's
// panel is its index widget, placed under those lines. Painting a row asks
// for its job's timecode disclosure.
class QueueRowDelegate : public QStyledItemDelegate {
public:
    // The status text's colour for a job.
    using StatusTint = std::function<QColor(const ConversionJob& job, Palette::Appearance)>;

    // The height of a job's open panel; none while its row is closed.
    using PanelHeight = std::function<std::optional<int>(const QUuid& jobId)>;

    QueueRowDelegate(QueueModel& model, ConversionViewModel& viewModel, QObject* parent = nullptr);
    void setStatusTint(StatusTint tint) { m_tint = std::move(tint); }
    void setPanelHeight(PanelHeight height) { m_panelHeight = std::move(height); }
    void setDisclosureLoader(TimecodeDisclosureLoader* loader) { m_disclosures = loader; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    // The buttons a job offers, in their order on the line.
    static QList<QueueRowAction> actions(const ConversionJob& job);
    // Each button's square on a row drawn in that rectangle.
    static QList<std::pair<QueueRowAction, QRectF>> actionRects(const ConversionJob& job,
                                                                const QRect& rowRect);
    static QRectF chevronRect(const QRect& rowRect);
    // Where the file name is drawn, as shortened, and the different-folder
    // mark after it.
    struct NameGeometry {
        QFont font;
        QString shown;
        QRectF rect;
        QRectF mark;
    };
    static NameGeometry nameGeometry(const ConversionJob& job, const QRect& rowRect);
    // The seal of a completed job, left of its buttons.
    static QRectF sealRect(const ConversionJob& job, const QRect& rowRect);
    // Pending, an Output folder chosen, and the job's folder a different one.
    bool targetsDifferentOutput(const ConversionJob& job) const;

private:
    double linesHeight(const ConversionJob& job) const;

    QueueModel& m_model;
    ConversionViewModel& m_viewModel;
    StatusTint m_tint;
    PanelHeight m_panelHeight;
    QPointer<TimecodeDisclosureLoader> m_disclosures;
};

// Tells that jobs came back from the previous run, with a way to clear
// those still pending and a way to hide the notice.
class RestoreBanner : public QWidget {
    Q_OBJECT
public:
    explicit RestoreBanner(QWidget* parent = nullptr);
    void setCount(int count);
    static QString sentence(int count);
    QVText* sentenceText() const { return m_sentence; }
    QVButton* clearPendingButton() const { return m_clearPending; }
    QVButton* dismissButton() const { return m_dismiss; }

signals:
    void clearPendingRequested();
    void dismissRequested();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QVText* m_sentence;
    QVButton* m_clearPending;
    QVButton* m_dismiss;
};

// The queue in the main window: the header with the job count and the
// clearing buttons, then the hint of an empty queue or the list of rows.
class QueueSection : public QWidget {
    Q_OBJECT
public:
    QueueSection(ConversionViewModel& viewModel, QWidget* parent = nullptr);

    QVSectionHead* head() const { return m_head; }
    QVButton* clearFinishedButton() const { return m_clearFinished; }
    QVButton* clearQueueButton() const { return m_clearQueue; }
    QVText* emptyHint() const { return m_empty; }
    RestoreBanner* restoreBanner() const { return m_banner; }
    QListView* listView() const { return m_list; }
    QueueModel* model() const { return m_model; }
    QueueRowDelegate* delegate() const { return m_delegate; }

    // Runs a row's button as a click on it would.
    void trigger(QueueRowAction action, const QUuid& jobId);
    // Opens or closes a job's row, as its chevron does.
    void setOpen(const QUuid& jobId, bool open);
    bool isOpen(const QUuid& jobId) const { return m_open.contains(jobId); }
    TimecodeDisclosurePanel* panel(const QUuid& jobId) const { return m_panels.value(jobId); }
    TimecodeDisclosureLoader* disclosures() const { return m_disclosures; }
    // Reveal shows the file in the file manager; tests watch it here.
    void setRevealFile(std::function<void(const QString&)> reveal) {
        m_revealFile = std::move(reveal);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void spin();
    // Gives every open row on the list its panel, after rows came or went.
    void attachPanels();
    void rowsChanged(const QModelIndex& top, const QModelIndex& bottom);
    void disclosureLoaded(const QUuid& jobId);
    QModelIndex indexOf(const QUuid& jobId) const;

    ConversionViewModel& m_viewModel;
    QueueManager& m_queue;
    QVSectionHead* m_head;
    QVButton* m_clearFinished;
    QVButton* m_clearQueue;
    QVText* m_empty;
    RestoreBanner* m_banner;
    bool m_bannerDismissed = false;
    QListView* m_list;
    QueueModel* m_model;
    QueueRowDelegate* m_delegate;
    QTimer m_spinner;
    TimecodeDisclosureLoader* m_disclosures;
    QSet<QUuid> m_open;
    QHash<QUuid, QPointer<TimecodeDisclosurePanel>> m_panels;
    std::function<void(const QString&)> m_revealFile;
};
