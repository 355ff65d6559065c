/*
 * Decides for each paint event of a widget whether it draws now or waits for the next clock
 * interval. A refused paint is noted in m_missed and made up for by a timer's update or, after
 * minimising, by the window's state change. The event filter sets m_atOnce on new geometry, which
 * lets the next paint skip the wait.
 */
#include "capture/widgets/PaintThrottle.h"

#include "base/core/MonotonicClock.h"

// Qt
#include <QBackingStore>
#include <QEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QWidget>
PaintThrottle::PaintThrottle(QWidget& widget) : QObject(&widget), m_widget(widget)
{
    widget.setAutoFillBackground(false);
    widget.setAttribute(Qt::WA_OpaquePaintEvent);
    widget.installEventFilter(this);
    m_later.setSingleShot(true);
    connect(&m_later, &QTimer::timeout, &widget, qOverload<>(&QWidget::update));
}

bool PaintThrottle::toScreen(const QPainter& painter) const
{
    // A window not yet shown may have no backing store; the paint then counts as one into a
    // picture and is not held back.
    QBackingStore* store = m_widget.window()->backingStore();
    return store && painter.paintEngine() &&
           painter.paintEngine()->paintDevice() == store->paintDevice();
}

bool PaintThrottle::paintsNow(const QPainter& painter, const QRect& area)
{
    if (!toScreen(painter))
        return true;
    if (m_widget.window()->isMinimized()) {
        m_missed = true;
        return false;
    }
    const qint64 now = MonotonicMs();
    // Whole division numbers the intervals: at 100 ms this is 100 / 33 = 3, and a second paint
    // then waits 4 * 33 - 100 = 32 ms, until interval 4 begins.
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

void PaintThrottle::watchWindow()
{
    if (m_window == m_widget.window())
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    // The window's filter is moved only when the window differs, and the QPointer is null if the
    // old one was deleted.
    m_window = m_widget.window();
    m_window->installEventFilter(this);
}

bool PaintThrottle::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == &m_widget) {
        if (type == QEvent::Resize || type == QEvent::Show) {
            m_atOnce = true;
            watchWindow();
        }
    } else if (watched == m_window) {
        // A window of a new size has a new backing store, which keeps no pixels.
        if (type == QEvent::Resize)
            m_atOnce = true;
        else if (type == QEvent::WindowStateChange && !m_window->isMinimized() && m_missed) {
            m_atOnce = true;
            m_widget.update();
        }
    }
    return QObject::eventFilter(watched, event);
}
