/*
 * Builds the search dialog, the placer that positions it and the frame list for one window, and
 * wires them to the menu actions, the hex view, the pause state and the cursor inspector. The
 * actions are enabled only while the capture is paused, and the end of the pause hides both the
 * dialog and the list. A hit goes from the dialog's hitShown signal to the placer, which asks for
 * the current cursor cells. The dialog has to be created first, because the placer, the frame list
 * and the decoding callback all depend on it.
 */
#include "analysis/widgets/SearchAttach.h"

#include "analysis/core/FrameDecoding.h"
#include "analysis/core/SearchCommand.h"
#include "analysis/widgets/AnalysisAttach.h"
#include "analysis/widgets/TDlg_FindText.h"
#include "analysis/widgets/TFrm_Ramce.h"
#include "base/widgets/DialogPlacer.h"
#include "base/widgets/WindowEvents.h"
#include "capture/core/CapturePipeline.h"
#include "capture/core/CaptureSession.h"
#include "capture/core/CaptureWindow.h"
#include "capture/widgets/CaptureGrid.h"

// Qt
#include <QAction>
#include <QGuiApplication>
#include <QPainter>
#include <QPushButton>

namespace {

QIcon magnifierIcon()
{
    // A new pixmap has undefined content, so it is cleared before anything is drawn. The handle is
    // drawn first and the lens over its end: the rim lies at about 10 + 6.5 * 0.707 = 14.6 on the
    // diagonal, where the handle starts.
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(14.5, 14.5), QPointF(21, 21));
    p.setPen(QPen(QColor(0x30, 0x60, 0xB0), 2));
    p.setBrush(QColor(0xD8, 0xE8, 0xFF));
    p.drawEllipse(QPointF(10, 10), 6.5, 6.5);
    return QIcon(pixmap);
}

// The cell under the cursor in each view, on screen.
QList<QRect> cursorCells(const CaptureViews& views, const CaptureWindow& rows)
{
    // Ends with at most two rectangles, and with none when both views are hidden or the cursor
    // cell has no valid rectangle.
    QList<QRect> cells;
    for (const CaptureGrid* grid : {views.hex, views.txt}) {
        const QRect cell =
            grid->visualRect(grid->model()->index(rows.cursorRow(), rows.cursorColumn()));
        // visualRect() answers in viewport coordinates, so the corner is mapped through the
        // viewport; the grid's own origin would be off by its headers.
        if (grid->isVisible() && cell.isValid())
            cells.append(QRect(grid->viewport()->mapToGlobal(cell.topLeft()), cell.size()));
    }
    return cells;
}

} // namespace

void AttachSearch(QWidget& window, const CaptureSession& capture, const CaptureViews& views,
                  AnalysisModule& analysis, WindowEvents& events, const SearchActions& actions,
                  FileDialogs* fileDialogs)
{
    // The connections below keep references to the pipeline and the capture window, so both must
    // outlive the dialog and the frame list.
    CapturePipeline& pipeline = capture.pipeline;
    auto* dialog = new TDlg_FindText(window, capture.window, analysis.state(), views);
    QAction* find = actions.find;
    dialog->addAction(actions.next); // F3 also while the dialog has the focus
    find->setIcon(magnifierIcon());
    // Beside the views, never over the found bytes; back where the user left it.
    CaptureWindow& rows = capture.window;
    auto* placer =
        new DialogPlacer(*dialog, window, [views, &rows] { return cursorCells(views, rows); });
    QObject::connect(dialog, &TDlg_FindText::hitShown, placer, &DialogPlacer::keepClear);

    QObject::connect(find, &QAction::triggered, dialog, [dialog, find, placer] {
        if (dialog->isVisible())
            dialog->hide();
        else
            placer->show();
        // Triggering a checkable action flips its check mark by itself; this sets it to the real
        // visibility. setChecked() does not emit triggered, so the handler is not entered again.
        find->setChecked(dialog->isVisible());
    });
    QObject::connect(dialog, &TDlg_FindText::shownChanged, find, &QAction::setChecked);
    const auto showPage = [&pipeline, dialog, placer](TDlg_FindText::Page page) {
        dialog->selectPage(page);
        if (pipeline.Paused()) {
            placer->show();
            dialog->raise();
        }
    };
    QObject::connect(actions.text, &QAction::triggered, dialog,
                     [showPage] { showPage(TDlg_FindText::TextPage); });
    QObject::connect(actions.addrPair, &QAction::triggered, dialog,
                     [showPage] { showPage(TDlg_FindText::AddrPairPage); });
    QObject::connect(actions.next, &QAction::triggered, dialog, [&pipeline, dialog, placer] {
        // F3 does nothing while the button is disabled, for example after the active text field
        // has been emptied.
        if (!pipeline.Paused() || !dialog->Butt_HledejDalsi->isEnabled())
            return;
        // Showing a hidden dialog runs its showEvent, which refreshes the pattern and the buttons
        // before the search uses them.
        placer->show();
        dialog->search(true);
    });
    // The actions are captured by value, since the caller's struct need not live longer than this
    // call.
    const auto paused = [actions, dialog](bool on) {
        for (QAction* a : {actions.find, actions.text, actions.addrPair, actions.next})
            a->setEnabled(on);
        if (!on)
            dialog->hide();
    };
    QObject::connect(&events, &WindowEvents::pausedChanged, dialog, paused);
    // The signal reports only changes, so the state at start is applied by hand.
    paused(pipeline.Paused());

    QObject::connect(views.hex, &QAbstractItemView::pressed, dialog,
                     [dialog](const QModelIndex& index) {
                         // pressed() comes for every mouse button and does not say which, so the
                         // button state is asked for separately.
                         if (QGuiApplication::mouseButtons() & Qt::LeftButton)
                             dialog->hexViewClicked(index.row(), index.column());
                     });

    // The protocol table is fetched through the dialog at each call, so the dialog must exist for
    // as long as the callback can be used.
    analysis.DecodeAtCursor = [&rows, dialog](int viewRow, int column) {
        return Analysis::DecodeFrame(dialog->protocols(), rows, viewRow, column);
    };

    // The frame list, while paused: a click puts the cursor on a frame's first byte.
    auto* frames = new TFrm_Ramce(&window, dialog->protocols(), capture.store, fileDialogs);
    QObject::connect(actions.frames, &QAction::triggered, frames, &TFrm_Ramce::showList);
    QObject::connect(frames, &TFrm_Ramce::frameChosen, frames, [&rows](qint64 row, int column) {
        Analysis::ShowHit(rows, SearchHit{row, column, row});
    });
    const auto framesPaused = [frames, action = actions.frames](bool on) {
        action->setEnabled(on);
        if (!on)
            frames->hide();
    };
    QObject::connect(&events, &WindowEvents::pausedChanged, frames, framesPaused);
    QObject::connect(&events, &WindowEvents::formClosing, frames, &QWidget::hide);
    framesPaused(pipeline.Paused());
}
