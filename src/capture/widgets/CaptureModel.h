#pragma once

#include "analysis/core/CellColours.h"

// Qt
#include <QAbstractTableModel>
#include <QColor>
// std
#include <functional>

class CaptureWindow;

// One of the two views over the capture window: HEX cell texts or the bytes as characters
// (control characters and NUL drawn as their Unicode pictures). Reads only the window and its
// colouring cache, never the store. Every change leaves the model as row insertions, removals
// and dataChanged; the views repaint from those alone.
class CaptureModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum class Form
    {
        Hex,
        Ascii
    };
    CaptureModel(CaptureWindow& window, Form form, QObject* parent = nullptr);

    // A cell's own colours; invalid where the view's apply.
    struct Look
    {
        QColor font;
        QColor brush;
        bool operator==(const Look&) const = default;
    };

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // What painting reads without going through QVariant: the window's text of a cell (the
    // character itself in the ASCII form), what the view shows of such a text, and the cell's
    // colours under the paint state of the moment.
    [[nodiscard]] Form form() const { return m_form; }
    [[nodiscard]] const QString& cellText(int row, int column) const;
    [[nodiscard]] static QString ShownText(const QString& cellText, Form form);
    [[nodiscard]] PaintState paintStateNow() const;
    [[nodiscard]] Look look(const PaintState& state, int row, int column) const;

    [[nodiscard]] bool matrixMode() const { return m_matrix; }
    void setMatrixMode(bool on);
    // The highlights (mark, block, found text, colouring) of stored rows first..last changed:
    // their cells on screen are painted again.
    void recolour(qint64 first, qint64 last);
    void recolourAll();
    // The program-wide state the colour decision reads at paint time (set by the analysis
    // tools); without it only sent heads and the matrix columns are coloured.
    std::function<PaintState()> paintState;

private:
    // The window's rows changed: rows are added or taken at the end, the rest is new content.
    void windowRowsChanged();
    void viewRowsChanged(int first, int last, const QList<int>& roles = {});

    CaptureWindow& m_window;
    Form m_form;
    bool m_matrix = false;
    int m_rows = 0; // the row count the views were last told
};
