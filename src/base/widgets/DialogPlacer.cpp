/*
 * Chooses a dialog's position when it is shown and moves it away when it covers a place to keep
 * clear. An event filter on the dialog records its position at each hide, and show prefers that
 * over a freshly computed place.
 */
#include "base/widgets/DialogPlacer.h"

#include "base/core/Placement.h"

// Qt
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

DialogPlacer::DialogPlacer(QWidget& dialog, const QWidget& window,
                           std::function<QList<QRect>()> avoid)
    : QObject(&dialog), m_dialog(dialog), m_window(window), m_avoid(std::move(avoid))
{
    // The dialog is also this object's parent and deletes it; window is only referenced and must
    // outlive it.
    dialog.installEventFilter(this);
}

void DialogPlacer::show()
{
    if (!m_dialog.isVisible()) {
        // A dialog moved by the program keeps its place when shown; otherwise Qt centres it
        // over its window, where the found bytes are.
        m_dialog.move(m_left ? *m_left : placeBeside(m_dialog.sizeHint()));
    }
    m_dialog.show();
}

void DialogPlacer::keepClear()
{
    if (!m_dialog.isVisible())
        return;
    const QRect frame = m_dialog.frameGeometry();
    for (const QRect& place : m_avoid()) {
        if (frame.intersects(place)) {
            m_dialog.move(placeBeside(frame.size()));
            return;
        }
    }
}

QPoint DialogPlacer::placeBeside(const QSize& size) const
{
    const QScreen* screen =
        m_window.screen() ? m_window.screen() : QGuiApplication::primaryScreen();
    // Without a screen the area is just the dialog's size at the origin, so the result is (0, 0).
    const QRect available = screen ? screen->availableGeometry() : QRect(QPoint(), size);
    return Placement::Beside(m_window.frameGeometry(), size, available, m_avoid());
}

bool DialogPlacer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_dialog && event->type() == QEvent::Hide)
        m_left = m_dialog.pos();
    return QObject::eventFilter(watched, event);
}
