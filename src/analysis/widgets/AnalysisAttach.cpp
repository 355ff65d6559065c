#include "analysis/widgets/AnalysisAttach.h"

#include "analysis/core/CaptureMarks.h"
#include "analysis/core/CellColours.h"
#include "analysis/core/Colouring.h"
#include "analysis/widgets/PausedPanel.h"
#include "analysis/widgets/TDlg_ObsahSchranky.h"
#include "analysis/widgets/TDlg_SelectColor.h"
#include "analysis/widgets/TDlg_Settings.h"
#include "app/THlavni.h"
#include "base/core/ProgramOptions.h"
#include "capture/core/CapturePipeline.h"
#include "capture/core/CaptureStore.h"
#include "capture/core/CaptureWindow.h"
#include "capture/widgets/CaptureGrid.h"
#include "capture/widgets/CaptureModel.h"

// Qt
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLayout>
#include <QMimeData>

AnalysisModule::AnalysisModule(THlavni& window) : QObject(&window), m_window(window)
{
    setObjectName(QStringLiteral("AnalysisModule"));
    m_settings = new TDlg_Settings(&window);
    m_selectColor = new TDlg_SelectColor(m_settings);
    m_settings->chooseColours = [this](const ColourPair& pair) {
        return m_selectColor->choose(pair);
    };
    m_clipboard = new TDlg_ObsahSchranky(&window);
    m_panel = new PausedPanel(window.Panel_Pozastaveno);
    window.Panel_Pozastaveno->layout()->addWidget(m_panel);

    for (CaptureGrid* grid : {window.GridHEX, window.GridTXT}) {
        static_cast<CaptureModel*>(grid->model())->paintState = [&window] {
            return PaintState{window.pipeline().Paused() && window.GridTXT->isEnabled(), false,
                              &window.analysis(), &ProgramOptions::Current()};
        };
    }
    connectActions();
    updateEnabling();
}

AnalysisModule::~AnalysisModule() = default;

AnalysisModule* AnalysisModule::of(THlavni& window)
{
    return window.findChild<AnalysisModule*>(QStringLiteral("AnalysisModule"),
                                             Qt::FindDirectChildrenOnly);
}

AnalysisState& AnalysisModule::state()
{
    return m_window.analysis();
}

bool AnalysisModule::paused() const
{
    return m_window.pipeline().Paused();
}

void AnalysisModule::connectActions()
{
    THlavni& w = m_window;
    const auto on = [this](QAction* action, void (AnalysisModule::*command)()) {
        connect(action, &QAction::triggered, this, command);
    };
    on(w.Menu_Nastroje_NastavitZnacku, &AnalysisModule::setMark);
    on(w.Menu_Editace_ZacatekBloku, &AnalysisModule::blockBegin);
    on(w.Menu_Editace_KonecBloku, &AnalysisModule::blockEnd);
    on(w.Menu_Editace_ZrusitBlok, &AnalysisModule::clearBlock);
    on(w.Menu_Editace_KopirovatBlok, &AnalysisModule::copyBlock);
    on(w.Menu_Nastroje_Obarvit, &AnalysisModule::colourAtCursor);
    on(w.PM_ObarvitNaMistK, &AnalysisModule::colourAtCursor);
    on(w.Menu_Nastroje_Odbarvit, &AnalysisModule::removeAllColouring);
    on(w.PM_VseODbarvit, &AnalysisModule::removeAllColouring);
    connect(w.Menu_Editace_ZobrazitSchranku, &QAction::triggered, this, [this] {
        m_clipboard->show();
        m_clipboard->raise();
    });
    connect(w.Menu_Nastaveni_NastaveniProgramu, &QAction::triggered, this, [this] {
        m_settings->exec();
        repaintViews();
    });
    for (QAction* a : {w.Menu_Nastroje_Obarvit, w.Menu_Nastroje_Odbarvit,
                       w.Menu_Editace_ZobrazitSchranku, w.Menu_Nastaveni_NastaveniProgramu})
        a->setEnabled(true);

    for (CaptureGrid* grid : {w.GridHEX, w.GridTXT})
        connect(grid, &QAbstractItemView::doubleClicked, this, &AnalysisModule::doubleClick);
    connect(m_panel, &PausedPanel::offsetClicked, this, &AnalysisModule::setMark);
    connect(&w.captureWindow(), &CaptureWindow::cursorChanged, this,
            &AnalysisModule::refreshInspector);
    connect(&w, &THlavni::pausedChanged, this, [this] {
        updateEnabling();
        refreshInspector();
    });
    connect(&w, &THlavni::captureCleared, this, [this] {
        updateEnabling();
        repaintViews();
    });
}

void AnalysisModule::updateEnabling()
{
    THlavni& w = m_window;
    const bool p = paused();
    const CopyBlock& block = state().block;
    for (QAction* a : {w.Menu_Nastroje_NastavitZnacku, w.PM_ObarvitNaMistK, w.PM_VseODbarvit,
                       w.Menu_Editace_ZacatekBloku, w.Menu_Editace_ZrusitBlok})
        a->setEnabled(p);
    w.Menu_Editace_KonecBloku->setEnabled(p && block.beginSet);
    w.Menu_Editace_KopirovatBlok->setEnabled(p && block.endSet);
}

void AnalysisModule::repaintViews()
{
    m_window.GridHEX->viewport()->update();
    m_window.GridTXT->viewport()->update();
}

void AnalysisModule::refreshInspector()
{
    if (!paused() || !m_window.GridTXT->isEnabled())
        return;
    m_panel->show(
        InspectCursor(m_window.captureWindow(), state().mark, DecodeAtCursor, m_rowBytes));
}

namespace {

// The stored row and column of the cursor; none while the capture holds no rows.
std::optional<std::pair<qint64, int>> CursorPosition(CaptureWindow& window)
{
    if (window.storedRows() == 0)
        return std::nullopt;
    return std::pair{window.TopRow() + window.cursorRow(), window.cursorColumn()};
}

} // namespace

void AnalysisModule::setMark()
{
    const auto at = CursorPosition(m_window.captureWindow());
    if (!paused() || !at)
        return;
    Marks::SetOrRemoveMark(state().mark, at->first, at->second);
    repaintViews();
    refreshInspector();
}

void AnalysisModule::blockBegin()
{
    const auto at = CursorPosition(m_window.captureWindow());
    if (!paused() || !at || !Marks::SetBlockBegin(state().block, at->first, at->second))
        return;
    repaintViews();
    updateEnabling();
}

void AnalysisModule::blockEnd()
{
    const auto at = CursorPosition(m_window.captureWindow());
    if (!paused() || !at || !Marks::SetBlockEnd(state().block, at->first, at->second))
        return;
    updateEnabling();
    repaintViews();
}

void AnalysisModule::clearBlock()
{
    Marks::ClearBlock(state().block);
    repaintViews();
    updateEnabling();
}

void AnalysisModule::doubleClick()
{
    const auto at = CursorPosition(m_window.captureWindow());
    if (!paused() || !at)
        return;
    Marks::DoubleClick(state().block, at->first, at->second);
    updateEnabling();
    repaintViews();
}

void AnalysisModule::copyBlock()
{
    const CopyBlock& block = state().block;
    if (!block.beginSet || !block.endSet)
        return;
    // Handed over as UTF-8 plain text: the clipboard holds no second, wider copy.
    auto* data = new QMimeData;
    data->setData(QStringLiteral("text/plain"),
                  Marks::BlockText(m_window.store(), block, m_window.GridTXT->hasFocus()));
    QGuiApplication::clipboard()->setMimeData(data);
}

void AnalysisModule::colourAtCursor()
{
    const auto at = CursorPosition(m_window.captureWindow());
    if (!at)
        return;
    if (Colouring::ColourCell(m_window.captureWindow(), at->first, at->second,
                              ProgramOptions::Current().pair(Highlight::Zvyraz),
                              Colouring::Flag::Toggle))
        repaintViews();
}

void AnalysisModule::removeAllColouring()
{
    Colouring::RemoveAllColouring(m_window.captureWindow());
    repaintViews();
}

void AttachAnalysis(THlavni& window)
{
    new AnalysisModule(window);
}
