/*
 * Ties the paused-mode analysis tools to the main window: menu actions, double clicks and cursor
 * moves become changes to the shared AnalysisState, followed by a repaint and a refresh of the
 * inspector panel. A command takes the cursor's stored position where it needs one, lets Marks or
 * Colouring do the work, then asks the views to recolour either the touched rows or everything.
 * The views pull the state when they paint, through a callback set at construction, so a state
 * change shows up after a recolour. Pausing, clearing the capture and block edits also recompute
 * which actions are enabled.
 */
#include "analysis/widgets/AnalysisAttach.h"

#include "analysis/core/CaptureMarks.h"
#include "analysis/core/CellColours.h"
#include "analysis/core/Colouring.h"
#include "analysis/widgets/PausedPanel.h"
#include "analysis/widgets/TDlg_ObsahSchranky.h"
#include "analysis/widgets/TDlg_SelectColor.h"
#include "analysis/widgets/TDlg_Settings.h"
#include "base/core/ProgramOptions.h"
#include "base/widgets/WindowEvents.h"
#include "capture/core/CapturePipeline.h"
#include "capture/core/CaptureStore.h"
#include "capture/core/CaptureWindow.h"
#include "capture/widgets/CaptureGrid.h"
#include "capture/widgets/CaptureModel.h"

// Qt
#include <QAction>
#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMimeData>

AnalysisModule::AnalysisModule(QWidget& window, const CaptureSession& capture, AnalysisState& state,
                               const CaptureViews& views, QWidget* pausedHost, WindowEvents& events,
                               const AnalysisActions& actions)
    : QObject(&window), m_capture(capture), m_state(state), m_views(views), m_actions(actions)
{
    setObjectName(QStringLiteral("AnalysisModule"));
    m_settings = new TDlg_Settings(&window);
    m_selectColor = new TDlg_SelectColor(m_settings);
    m_settings->chooseColours = [this](const ColourPair& pair) {
        return m_selectColor->choose(pair);
    };
    m_clipboard = new TDlg_ObsahSchranky(&window);
    m_panel = new PausedPanel(pausedHost);
    // The host must already have a layout here, as the pointer is used unchecked.
    pausedHost->layout()->addWidget(m_panel);

    // Both views get the same callback and so paint from one state. It hands out a pointer to
    // m_state instead of a copy, and asks paused() anew on each call, so pausing needs no push to
    // the grids.
    for (CaptureGrid* grid : {views.hex, views.txt}) {
        grid->captureModel().paintState = [this] {
            return PaintState{paused() && m_views.txt->isEnabled(), false, &m_state,
                              &ProgramOptions::Current()};
        };
    }
    connectActions(events);
    updateEnabling();
    // A capture opened while paused enables the views after the cursor moved.
    views.txt->installEventFilter(this);
}

bool AnalysisModule::eventFilter(QObject* watched, QEvent* event)
{
    // Enabling the character view is the second half of the condition in refreshInspector(): a
    // cursor move that came while it was still disabled was dropped there, so the refresh is made
    // up for now. The event itself is passed on.
    if (watched == m_views.txt && event->type() == QEvent::EnabledChange &&
        m_views.txt->isEnabled())
        refreshInspector();
    return QObject::eventFilter(watched, event);
}

AnalysisModule::~AnalysisModule() = default;

bool AnalysisModule::paused() const
{
    return m_capture.pipeline.Paused();
}

void AnalysisModule::connectActions(WindowEvents& events)
{
    const AnalysisActions& a = m_actions;
    // The commands take no arguments, so Qt drops the checked flag that triggered() carries.
    const auto on = [this](QAction* action, void (AnalysisModule::*command)()) {
        connect(action, &QAction::triggered, this, command);
    };
    on(a.setMark, &AnalysisModule::setMark);
    on(a.blockBegin, &AnalysisModule::blockBegin);
    on(a.blockEnd, &AnalysisModule::blockEnd);
    on(a.clearBlock, &AnalysisModule::clearBlock);
    on(a.copyBlock, &AnalysisModule::copyBlock);
    on(a.colour, &AnalysisModule::colourAtCursor);
    on(a.colourPopup, &AnalysisModule::colourAtCursor);
    on(a.uncolour, &AnalysisModule::removeAllColouring);
    on(a.uncolourPopup, &AnalysisModule::removeAllColouring);
    connect(a.showClipboard, &QAction::triggered, this, [this] {
        m_clipboard->show();
        m_clipboard->raise();
    });
    connect(a.programOptions, &QAction::triggered, this, [this] {
        // exec() blocks until the dialog closes; the repaint follows whatever its result, since
        // the colour pairs may have changed.
        m_settings->exec();
        m_views.recolourAll();
    });
    // These four stay usable while the capture runs and are not touched by updateEnabling(),
    // unlike the popup versions of the colouring actions, which follow the pause.
    for (QAction* action : {a.colour, a.uncolour, a.showClipboard, a.programOptions})
        action->setEnabled(true);

    for (CaptureGrid* grid : {m_views.hex, m_views.txt})
        connect(grid, &QAbstractItemView::doubleClicked, this, &AnalysisModule::doubleClick);
    connect(m_panel, &PausedPanel::offsetClicked, this, &AnalysisModule::setMark);
    connect(&m_capture.window, &CaptureWindow::cursorChanged, this,
            &AnalysisModule::refreshInspector);
    connect(&events, &WindowEvents::pausedChanged, this, [this] {
        updateEnabling();
        refreshInspector();
    });
    connect(&events, &WindowEvents::captureCleared, this, [this] {
        updateEnabling();
        m_views.recolourAll();
    });
}

void AnalysisModule::updateEnabling()
{
    const AnalysisActions& a = m_actions;
    const bool p = paused();
    const CopyBlock& block = state().block;
    // The block commands open up in steps: a begin needs the pause, an end also needs a begin, a
    // copy also needs an end. Code that changes the block therefore has to call this again.
    for (QAction* action : {a.setMark, a.colourPopup, a.uncolourPopup, a.blockBegin, a.clearBlock})
        action->setEnabled(p);
    a.blockEnd->setEnabled(p && block.beginSet);
    a.copyBlock->setEnabled(p && block.endSet);
}

void AnalysisModule::refreshInspector()
{
    // While running, or with the view disabled, the panel keeps its last values.
    if (!paused() || !m_views.txt->isEnabled())
        return;
    m_panel->show(InspectCursor(m_capture.window, state().mark, DecodeAtCursor, m_rowBytes));
}

namespace {

// The stored row and column of the cursor; none while the capture holds no rows.
std::optional<std::pair<qint64, int>> CursorPosition(CaptureWindow& window)
{
    if (window.storedRows() == 0)
        return std::nullopt;
    // The cursor row counts from the top visible row: with top row 100 and cursor row 5 the stored
    // row is 105.
    return std::pair{window.TopRow() + window.cursorRow(), window.cursorColumn()};
}

} // namespace

void AnalysisModule::setMark()
{
    const auto at = CursorPosition(m_capture.window);
    if (!paused() || !at)
        return;
    // Copied before the call changes the mark, because the old row needs repainting too: moving
    // the mark from row 10 to row 25 recolours both, or the old mark would stay visible on row 10.
    const ByteMark before = state().mark;
    Marks::SetOrRemoveMark(state().mark, at->first, at->second);
    if (before.isSet())
        m_views.recolour(before.row, before.row);
    m_views.recolour(at->first, at->first);
    refreshInspector();
}

void AnalysisModule::blockBegin()
{
    const auto at = CursorPosition(m_capture.window);
    // A refused begin returns false and skips the repaint and the enabling.
    if (!paused() || !at || !Marks::SetBlockBegin(state().block, at->first, at->second))
        return;
    m_views.recolourAll();
    updateEnabling();
}

void AnalysisModule::blockEnd()
{
    const auto at = CursorPosition(m_capture.window);
    if (!paused() || !at || !Marks::SetBlockEnd(state().block, at->first, at->second))
        return;
    updateEnabling();
    m_views.recolourAll();
}

void AnalysisModule::clearBlock()
{
    Marks::ClearBlock(state().block);
    m_views.recolourAll();
    updateEnabling();
}

void AnalysisModule::doubleClick()
{
    const auto at = CursorPosition(m_capture.window);
    if (!paused() || !at)
        return;
    Marks::DoubleClick(state().block, at->first, at->second);
    updateEnabling();
    m_views.recolourAll();
}

void AnalysisModule::copyBlock()
{
    const CopyBlock& block = state().block;
    // Checks the block itself and not the pause; with either end unset the clipboard keeps its
    // present content.
    if (!block.beginSet || !block.endSet)
        return;
    // Handed over as UTF-8 plain text: the clipboard holds no second, wider copy.
    auto* data = new QMimeData;
    // The last argument tells BlockText whether the character view has the focus, so the copied
    // form follows the view the user is in.
    data->setData(QStringLiteral("text/plain"),
                  Marks::BlockText(m_capture.store, block, m_views.txt->hasFocus()));
    // The clipboard takes ownership of the data object, so it must not be deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
}

void AnalysisModule::colourAtCursor()
{
    const auto at = CursorPosition(m_capture.window);
    if (!at)
        return;
    // Works without a pause, unlike the mark and block commands. Toggle lets a second call on the
    // same cell take the colour off again, and the row is repainted only if ColourCell reports
    // success.
    if (Colouring::ColourCell(m_capture.window, at->first, at->second,
                              ProgramOptions::Current().pair(Highlight::Zvyraz),
                              Colouring::Flag::Toggle))
        m_views.recolour(at->first, at->first);
}

void AnalysisModule::removeAllColouring()
{
    Colouring::RemoveAllColouring(m_capture.window);
    m_views.recolourAll();
}
