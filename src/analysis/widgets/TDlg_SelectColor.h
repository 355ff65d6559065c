#pragma once

#include "base/core/Colours.h"

// Qt
#include <QDialog>
// std
#include <optional>

class QLabel;

// The 4 x 4 grid of the palette: the left button chooses the text colour, the right button the
// background; both choices are marked ("T" and "P", both on one cell).
class ColourGrid : public QWidget
{
    Q_OBJECT
public:
    explicit ColourGrid(QWidget* parent = nullptr);

    // -1: no choice.
    [[nodiscard]] int fontIndex() const { return m_font; }
    [[nodiscard]] int brushIndex() const { return m_brush; }
    void setChoices(int fontIndex, int brushIndex);
    // The palette index under a point of the grid, -1 outside.
    [[nodiscard]] int indexAt(const QPoint& point) const;
    [[nodiscard]] QRect cellRect(int index) const;

    QSize sizeHint() const override { return {4 * 34, 4 * 26}; }

Q_SIGNALS:
    void changed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int m_font = -1;
    int m_brush = -1;
};

// "Dlg_SelectColor": picks a text colour and a background colour from the palette.
class TDlg_SelectColor : public QDialog
{
    Q_OBJECT
public:
    explicit TDlg_SelectColor(QWidget* parent = nullptr);

    // Presets the grid and the preview from a pair; the preview's colours are the result.
    void preset(const ColourPair& pair);
    [[nodiscard]] ColourPair result() const { return m_result; }
    // Shows the dialog modally; the chosen pair on "OK", none on "Storno".
    std::optional<ColourPair> choose(const ColourPair& pair);

    ColourGrid* GRID_Colors;
    QLabel* LAB_ColorVysledek;

private:
    void updatePreview();

    ColourPair m_result;
};

// A label painted in a pair's colours.
void ShowPair(QLabel* label, const ColourPair& pair);
