/*
 * Paints a scroll bar from a small cache of finished pictures. When the throttle lets a paint
 * through, look() gathers what the appearance depends on, and picture() returns the pixmap kept
 * for it or has the style draw a new one. The mouse handlers record which part is held down,
 * because that belongs to the look as well.
 */
#include "capture/widgets/CaptureScrollBar.h"

#include "capture/widgets/PaintThrottle.h"

// Qt
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleOptionSlider>
// std
#include <algorithm>

CaptureScrollBar::CaptureScrollBar(QWidget* parent)
    : QScrollBar(Qt::Vertical, parent), m_throttle(new PaintThrottle(*this))
{}

int CaptureScrollBar::paintCount() const
{
    return m_throttle->paintCount();
}

CaptureScrollBar::Look CaptureScrollBar::look() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    Look now;
    now.size = size();
    now.slider =
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    now.state = option.state;
    if (underMouse())
        now.hovered = style()->hitTestComplexControl(QStyle::CC_ScrollBar, &option,
                                                     mapFromGlobal(QCursor::pos()), this);
    // While the slider is dragged it counts as the pressed part, whatever m_pressed names.
    now.pressed = isSliderDown() ? QStyle::SC_ScrollBarSlider : m_pressed;
    now.palette = palette().cacheKey();
    return now;
}

const QPixmap& CaptureScrollBar::picture(const Look& look)
{
    const auto kept = std::find_if(m_pictures.begin(), m_pictures.end(),
                                   [&look](const auto& entry) { return entry.first == look; });
    if (kept != m_pictures.end()) {
        // A hit moves to the front and the entries before it shift back by one, so the last entry
        // is the least recently used. The returned reference holds only until the next call, which
        // may reorder or drop entries.
        std::rotate(m_pictures.begin(), kept, kept + 1);
        return m_pictures.front().second;
    }
    const qreal ratio = devicePixelRatioF();
    QPixmap drawn(size() * ratio);
    drawn.setDevicePixelRatio(ratio);
    // What the style leaves unpainted shows the window's background.
    drawn.fill(palette().color(QPalette::Window));
    {
        QPainter painter(&drawn);
        QStyleOptionSlider option;
        initStyleOption(&option);
        option.subControls = QStyle::SC_All;
        option.activeSubControls = look.pressed != QStyle::SC_None ? look.pressed : look.hovered;
        if (look.pressed != QStyle::SC_None)
            option.state |= QStyle::State_Sunken;
        style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
    }
    ++m_draws;
    // Dropped before the insertion, so the cache never grows past kPicturesKept.
    if (m_pictures.size() == kPicturesKept)
        m_pictures.pop_back();
    m_pictures.emplace_front(look, std::move(drawn));
    return m_pictures.front().second;
}

void CaptureScrollBar::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (m_throttle->paintsNow(painter, event->rect()))
        painter.drawPixmap(0, 0, picture(look()));
}

void CaptureScrollBar::mousePressEvent(QMouseEvent* event)
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    // Recorded before the base class handles the press, so a repaint it causes already sees the
    // pressed part.
    m_pressed = style()->hitTestComplexControl(QStyle::CC_ScrollBar, &option,
                                               event->position().toPoint(), this);
    QScrollBar::mousePressEvent(event);
}

void CaptureScrollBar::mouseReleaseEvent(QMouseEvent* event)
{
    m_pressed = QStyle::SC_None;
    QScrollBar::mouseReleaseEvent(event);
}
