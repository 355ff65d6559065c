#include "capture/widgets/PaintThrottle.h"

#include "base/core/MonotonicClock.h"

// Qt
#include <QEvent>
#include <QWidget>

PaintThrottle::PaintThrottle(QWidget& widget) : QObject(&widget), m_widget(widget)
{
    widget.setAutoFillBackground(false);
    widget.setAttribute(Qt::WA_OpaquePaintEvent);
    widget.installEventFilter(this);
    m_later.setSingleShot(true);
    connect(&m_later, &QTimer::timeout, &widget, qOverload<>(&QWidget::update));
}

bool PaintThrottle::paintsNow(const QRect& area)
{
    if (m_widget.window()->isMinimized()) {
        m_missed = true;
        return false;
    }
    // Intervals of one clock for all widgets: those put off are painted in one go.
    const qint64 now = MonotonicMs();
    const qint64 interval = now / IntervalMs;
    if (!m_atOnce && interval == m_interval) {
        m_missed = true;
        if (!m_later.isActive())
            m_later.start(int((interval + 1) * IntervalMs - now));
        return false;
    }
    // What was put off is painted by a paint of the whole widget, which follows a partial one.
    if (area.contains(m_widget.rect()))
        m_missed = false;
    else if (m_missed && !m_later.isActive())
        m_later.start(IntervalMs);
    m_atOnce = false;
    m_interval = interval;
    ++m_paints;
    return true;
}

bool PaintThrottle::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_widget) {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
            m_atOnce = true;
            // Restored from minimised, the window paints what was put off.
            if (m_window != m_widget.window()) {
                if (m_window)
                    m_window->removeEventFilter(this);
                m_window = m_widget.window();
                m_window->installEventFilter(this);
            }
        }
    } else if (watched == m_window && event->type() == QEvent::WindowStateChange &&
               !m_window->isMinimized() && m_missed) {
        m_atOnce = true;
        m_widget.update();
    }
    return QObject::eventFilter(watched, event);
}
