#pragma once

// Qt
#include <QPixmap>
#include <QRect>
#include <QScrollBar>
#include <QStyle>
// std
#include <deque>
#include <utility>

class PaintThrottle;

// The scroll bar beside the capture views. It follows every change of the capture at once but
// paints at most as often as the views do, and not while the window is minimised. Its pictures
// are kept for the last few looks (slider place and size, state): a capture growing at its end
// moves the slider by a pixel now and then, and shows kept pictures in between.
class CaptureScrollBar : public QScrollBar
{
    Q_OBJECT
public:
    explicit CaptureScrollBar(QWidget* parent = nullptr);

    // Times the scroll bar was painted, and times its picture was drawn anew (tests).
    [[nodiscard]] int paintCount() const;
    [[nodiscard]] int drawCount() const { return m_draws; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // What the picture depends on.
    struct Look
    {
        QSize size;
        QRect slider;
        QStyle::State state;
        QStyle::SubControl hovered = QStyle::SC_None;
        QStyle::SubControl pressed = QStyle::SC_None;
        qint64 palette = 0;
        bool operator==(const Look&) const = default;
    };
    [[nodiscard]] Look look() const;

    // The picture of a look, drawn as the scroll bar draws itself when it is not kept.
    const QPixmap& picture(const Look& look);

    static constexpr int kPicturesKept = 8;
    PaintThrottle* m_throttle;
    std::deque<std::pair<Look, QPixmap>> m_pictures; // the last used first
    QStyle::SubControl m_pressed = QStyle::SC_None;
    int m_draws = 0;
};
