/*
 * A fixed-size light whose look depends on its colour and one lit flag.
 */
#pragma once

// Qt
#include <QColor>
#include <QWidget>

// A round indicator light.
class Led : public QWidget
{
    Q_OBJECT
public:
    explicit Led(const QColor& colour, int diameter = 12, QWidget* parent = nullptr);

    [[nodiscard]] bool isLit() const { return m_lit; }
    void setLit(bool lit);
    // One pixel on each side leaves room for the outline: a diameter of 12 gives a widget of 14 by
    // 14.
    [[nodiscard]] QSize sizeHint() const override { return {m_diameter + 2, m_diameter + 2}; }

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QColor m_colour;
    int m_diameter;
    bool m_lit = false;
};
