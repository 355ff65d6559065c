#pragma once

// Qt
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>

class QPainter;
class QWidget;

// Paints a widget on screen at most once in every interval of IntervalMs: a paint asked for
// sooner is put off, what is on screen stays meanwhile, and the whole widget is painted once
// the interval is over. The intervals are those of one clock for all widgets, so those put off
// are painted together. While the widget's window is minimised nothing is painted; it is
// painted again when the window is restored. A new size or showing of the widget or its window
// is painted at once, and so are pictures taken by grab() or render(). The widget paints every
// pixel itself (Qt::WA_OpaquePaintEvent), so that a paint left out keeps the pixels of the
// last one.
class PaintThrottle : public QObject
{
    Q_OBJECT
public:
    static constexpr int IntervalMs = 33;

    explicit PaintThrottle(QWidget& widget);

    // At the start of the widget's paint event, with the painter opened on the widget: whether
    // area is painted now.
    [[nodiscard]] bool paintsNow(const QPainter& painter, const QRect& area);
    // Times the widget was painted on screen.
    [[nodiscard]] int paintCount() const { return m_paints; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Whether the painter paints into the window's backing store, not into a picture.
    [[nodiscard]] bool toScreen(const QPainter& painter) const;
    // Starts watching the widget's window, which may change when the widget is shown.
    void watchWindow();

    QWidget& m_widget;
    QPointer<QWidget> m_window; // watched for its size and minimising
    qint64 m_interval = -1;     // of the last paint
    QTimer m_later;
    bool m_atOnce = true;  // a new geometry: painted without waiting
    bool m_missed = false; // a paint was put off
    int m_paints = 0;
};
