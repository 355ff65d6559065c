/*
 * Draws the light as a shaded disc and turns left clicks into a signal. setLit stores the state
 * and asks for a repaint; paintEvent works out the colours from m_lit and m_colour each time.
 */
#include "port/widgets/Led.h"

// Qt
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>

Led::Led(const QColor& colour, int diameter, QWidget* parent)
    : QWidget(parent), m_colour(colour), m_diameter(diameter)
{
    setFixedSize(sizeHint());
}

void Led::setLit(bool lit)
{
    // Callers may set the same state repeatedly without causing a repaint.
    if (m_lit == lit)
        return;
    m_lit = lit;
    update();
}

void Led::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF disc(1, 1, m_diameter, m_diameter);
    const QColor face = m_lit ? m_colour : m_colour.darker(400);
    QRadialGradient shine(disc.center() - QPointF(m_diameter / 5.0, m_diameter / 5.0),
                          m_diameter * 0.7);
    shine.setColorAt(0, m_lit ? face.lighter(170) : face.lighter(130));
    shine.setColorAt(1, face);
    p.setBrush(shine);
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
    p.drawEllipse(disc);
}

void Led::mouseReleaseEvent(QMouseEvent* event)
{
    // A button released after being dragged off the light is not a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
    QWidget::mouseReleaseEvent(event);
}
