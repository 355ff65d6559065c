#pragma once

#include "capture/core/CaptureRow.h"
#include "capture/widgets/CaptureModel.h"

// Qt
#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QRawFont>
#include <QRect>
#include <QString>
// std
#include <array>
#include <functional>
#include <tuple>
#include <vector>

class QPainter;

// The label of a control picture or of a byte the code page leaves undefined (decoded as a C1
// control), such as CR or 81; empty for any other text.
[[nodiscard]] QString ControlLabel(const QString& text);

// Paints the rows of a capture view. A row is painted once into an image, from glyphs shaped
// once for each distinct cell text, and the image is kept while the row's texts and colours
// stay the same: a repaint mostly puts kept images on screen, so that a full window of rows
// costs little and rows moving up as new ones come are not painted again. Control pictures and
// the five bytes Windows-1250 leaves undefined are drawn as small labels (CR, LF, NUL, 81); a
// text the view's font has no glyph for is laid out as text.
class CellPainter
{
public:
    // What all rows share.
    struct Frame
    {
        std::vector<int> widths; // of the columns
        int height = 0;          // of a row, its grid line included
        QColor text;             // the view's colours
        QColor base;
        QColor grid;
        qreal pixelRatio = 1;
        bool operator==(const Frame&) const = default;
    };

    // font: the view's; textMargin: the space left of a cell's text; shown: what the view
    // shows of a cell's text.
    CellPainter(const QFont& font, int textMargin, std::function<QString(const QString&)> shown);

    // Starts a paint; a frame unlike the last one forgets the rows kept.
    void beginPaint(const Frame& frame);
    // The images of view rows first..last of the model, grid lines included; rows not kept are
    // painted together. Valid until the next call.
    std::vector<const QImage*> rows(const CaptureModel& model, const PaintState& state, int first,
                                    int last);
    // Ends a paint of `shown` rows: rows not painted by it are forgotten once more than twice
    // as many are kept.
    void endPaint(int shown);

private:
    enum Face
    {
        Text,
        Label,     // a label of up to two letters
        LongLabel, // three letters
        Faces
    };
    // The glyphs of one cell text, placed from its origin.
    struct Shape
    {
        Face face = Text;
        QList<quint32> glyphs;
        QList<QPointF> positions;
        qreal width = 0;
        qreal ink = 0;       // where the glyphs' ink ends
        bool asText = false; // a glyph is missing from the font: laid out as text
        QString shown;
    };
    struct Run
    {
        QList<quint32> glyphs;
        QList<QPointF> positions;
    };
    struct KeptRow
    {
        QImage image;
        quint64 paint = 0; // the last paint that used it
    };

    // What is drawn over the empty rows: glyph runs by face and colour (twice the face, plus
    // one for the view's colour) and texts laid out as text (a glyph missing from the font,
    // wider than the cell).
    struct Glyphs
    {
        QHash<QPair<int, QRgb>, Run> runs;
        std::vector<std::tuple<QRect, QString, QColor>> texts;
    };

    const Shape& shape(const QString& cellText);
    [[nodiscard]] Shape shapeOf(const QString& text, Face face) const;
    // The cells of a view row at top: backgrounds painted, glyphs added.
    void addRow(QPainter& painter, Glyphs& glyphs, const CaptureModel& model, int viewRow, int top,
                const std::array<CaptureModel::Look, kViewColumns>& looks);
    void drawGlyphs(QPainter& painter, const Glyphs& glyphs);

    QFont m_font;
    int m_margin;
    std::function<QString(const QString&)> m_shown;
    std::array<QRawFont, Faces> m_faces;
    QHash<QString, Shape> m_shapes; // by cell text
    Shape m_composed;               // of the last text put together
    Frame m_frame;
    std::vector<int> m_lefts; // of the columns in a row
    QHash<size_t, KeptRow> m_rows;
    quint64 m_paint = 0;
};
