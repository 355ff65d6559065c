#pragma once

#include "capture/widgets/CaptureViews.h"

// Qt
#include <QObject>
// std
#include <functional>

class IniFile;
class QAction;

// The actions that zoom the capture views.
struct ZoomActions
{
    QAction* in;    // Ctrl++
    QAction* out;   // Ctrl+-
    QAction* reset; // Ctrl+0
};

// The zoom of both capture views (font and cells), from Zoom::Min to Zoom::Max percent:
// the actions and Ctrl with the wheel over a view change it. It is kept in the program
// settings ([Values] ViewZoom) and applied again at start.
class ViewZoom : public QObject
{
    Q_OBJECT
public:
    // relayout lays the views out again once their rows have a new height.
    ViewZoom(const CaptureViews& views, const ZoomActions& actions, IniFile& settings,
             std::function<void()> relayout, QObject* parent = nullptr);

    [[nodiscard]] int percent() const { return m_percent; }
    void setPercent(int percent);

private:
    void apply(int percent);

    CaptureViews m_views;
    IniFile& m_settings;
    std::function<void()> m_relayout;
    int m_percent = 0; // as applied to the views
};
