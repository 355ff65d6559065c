/*
 * Keeps one zoom percentage for both capture views and the settings. Actions and wheel turns go
 * through setPercent, which drops unchanged values, applies the rest and then stores them. The
 * start calls apply directly, so the value read is not written back.
 */
#include "capture/widgets/ViewZoom.h"

#include "base/core/IniFile.h"
#include "capture/core/ZoomSteps.h"
#include "capture/widgets/CaptureGrid.h"

// Qt
#include <QAction>

namespace {

const QString kValues = QStringLiteral("Values");
const QString kKey = QStringLiteral("ViewZoom");

} // namespace

ViewZoom::ViewZoom(const CaptureViews& views, const ZoomActions& actions, IniFile& settings,
                   std::function<void()> relayout, QObject* parent)
    : QObject(parent), m_views(views), m_settings(settings), m_relayout(std::move(relayout))
{
    setObjectName(QStringLiteral("ViewZoom"));
    // Ctrl+= is Ctrl++ without Shift on most layouts.
    actions.in->setShortcuts({actions.in->shortcut(), QKeySequence(QStringLiteral("Ctrl+="))});
    connect(actions.in, &QAction::triggered, this,
            [this] { setPercent(Zoom::Next(m_percent, 1)); });
    connect(actions.out, &QAction::triggered, this,
            [this] { setPercent(Zoom::Next(m_percent, -1)); });
    connect(actions.reset, &QAction::triggered, this, [this] { setPercent(Zoom::Normal); });
    for (QAction* a : {actions.in, actions.out, actions.reset})
        a->setEnabled(true);
    for (CaptureGrid* grid : {views.hex, views.txt})
        connect(grid, &CaptureGrid::zoomWheel, this,
                [this](int direction) { setPercent(Zoom::Next(m_percent, direction)); });
    apply(Zoom::Valid(settings.readInteger(kValues, kKey, Zoom::Normal)));
}

void ViewZoom::setPercent(int percent)
{
    // A step of 0 passes the value through the same function as the zoom actions, so the
    // comparison and the stored setting use its result.
    percent = Zoom::Next(percent, 0);
    if (percent == m_percent)
        return;
    apply(percent);
    m_settings.writeInteger(kValues, kKey, percent);
}

void ViewZoom::apply(int percent)
{
    // Both grids get the new zoom before the relayout runs, since the layout depends on their row
    // heights. An empty relayout function is skipped.
    m_percent = percent;
    for (CaptureGrid* grid : {m_views.hex, m_views.txt})
        grid->setZoom(percent);
    if (m_relayout)
        m_relayout();
}
