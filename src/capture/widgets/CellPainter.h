#pragma once

#include "capture/core/CaptureRow.h"
#include "capture/widgets/CaptureModel.h"

// Qt
#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QRect>
#include <QRegion>
#include <QString>
// std
#include <array>
#include <functional>
#include <vector>

class QPainter;

// The label of a control picture or of a byte the code page leaves undefined (decoded as a C1
// control), such as CR or 81; empty for any other text.
[[nodiscard]] QString ControlLabel(const QString& text);

// Paints the rows of a capture view. A byte cell is a copy of the picture of its text in its
// colours, drawn once (a view shows at most 256 byte texts). The time stamps and counts differ
// from row to row: those of a row are put together once into a strip, from the glyphs of their
// characters, each looked up once, and kept with the pictures of the row's byte cells while the
// row's texts and colours stay the same. A paint copies the strips and cell pictures straight
// into the pixels of the window's backing store (or of an image painted into), so that rows
// moving up as new ones come are not put together again and a row new on screen costs little
// more than one that was there. Control pictures and the five bytes Windows-1250 leaves
// undefined are drawn as labels (CR, LF, NUL, 81) as high as the cell allows.
//
// Everything that changes how any cell looks and is not a cell's text or colours (font and thus
// zoom, cell sizes, the view's colours and the screen's pixel ratio) is the frame: a paint in
// another frame draws every picture anew.
class CellPainter
{
public:
    // What all rows share.
    struct Frame
    {
        QFont font;
        int margin = 0;          // left and right of a cell's text
        std::vector<int> widths; // of the columns, their grid line included
        int height = 0;          // of a row, its grid line included
        QColor text;             // the view's colours
        QColor base;
        QColor grid;
        qreal pixelRatio = 1;
        bool operator==(const Frame&) const = default;
    };

    // shown: what the view shows of a cell's text.
    explicit CellPainter(std::function<QString(const QString&)> shown);
    ~CellPainter();

    // Starts a paint; a frame unlike the last one forgets every picture kept.
    void beginPaint(const Frame& frame);
    // Paints view rows first..last of the model, grid lines included, from `at` down; returns
    // the rectangle they cover.
    QRect paint(QPainter& painter, const QPoint& at, const CaptureModel& model,
                const PaintState& state, int first, int last);
    // Ends a paint of `shown` rows: rows not painted by it are forgotten once more than twice
    // as many are kept.
    void endPaint(int shown);
    // Rows drawn into images so far (tests).
    [[nodiscard]] qint64 rowsDrawn() const { return m_rowsDrawn; }

private:
    // What a row's picture depends on besides the frame: each cell's text and look (its
    // colours as Packed gives them).
    struct RowKey
    {
        std::array<QString, kViewColumns> texts;
        std::array<quint64, kViewColumns> looks;
        size_t hash = 0;
        bool operator==(const RowKey& other) const
        {
            return hash == other.hash && looks == other.looks && texts == other.texts;
        }
    };
    friend size_t qHash(const RowKey& key, size_t) { return key.hash; }
    struct KeptRow
    {
        QImage strip;                              // the time stamp and count cells
        std::array<int, kViewColumns - 2> tiles{}; // the byte cells' pictures in m_tileImages
        quint64 paint = 0;                         // the last paint that used it
    };
    // A cell's picture: its text in its look, at a width in pixels. Byte texts are up to two
    // characters and go into `text` with their number and the width; a longer text is kept
    // whole.
    struct TileKey
    {
        quint64 text = 0;
        quint64 look = 0;
        QString longer;
        bool operator==(const TileKey&) const = default;
    };
    friend size_t qHash(const TileKey& key, size_t seed)
    {
        return qHashMulti(seed, key.text, key.look, key.longer);
    }
    // A character of the time stamp and count columns.
    struct Glyph
    {
        quint32 index = 0;
        qreal advance = 0;
        qreal ink = 0; // where its ink ends, from its origin
        bool found = false;
    };
    // Glyphs placed for drawing in one go.
    struct Placed
    {
        QList<quint32> glyphs;
        QList<QPointF> positions;
    };
    class Texts;

    [[nodiscard]] RowKey keyOf(const CaptureModel& model, const PaintState& state, int row) const;
    // A look as one number (the model's colours are opaque), and back.
    [[nodiscard]] static quint64 Packed(const CaptureModel::Look& look);
    [[nodiscard]] static CaptureModel::Look Unpacked(quint64 look);
    // The index of a cell's picture in m_tileImages.
    int tile(const QString& text, quint64 look, int column);
    // The glyphs of text from the left of cell on its text's base line, when the font has them
    // all and their ink stays in the cell.
    [[nodiscard]] bool placeGlyphs(const QString& text, const QRectF& cell, Placed& run);
    [[nodiscard]] Glyph lookUp(char16_t c) const;
    [[nodiscard]] QImage drawTile(const QString& text, const CaptureModel::Look& look, int column);
    // A cell's background and text in cell, its grid lines left as they are.
    void paintCell(QPainter& painter, const QRectF& cell, const QString& text,
                   const CaptureModel::Look& look);
    // Copies the pixels of source in from to at (images of the same format).
    static void Copy(const QImage& from, const QRect& source, QImage& to, const QPoint& at);
    // The pictures of a row's byte cells into row, its time stamp and count cells into the
    // strip at pixel line `line`, their texts to texts.
    void composeRow(KeptRow& row, const RowKey& key, int line, Texts& texts);
    void drawTexts(const Texts& texts);
    [[nodiscard]] QImage newStrip();
    // The image the painter paints into, when a row can be copied into its pixels (it
    // returns the part of the image that may be painted in clip); null otherwise.
    [[nodiscard]] QImage* directTarget(QPainter& painter, QRegion& clip) const;
    // Copies the pixels of a row to `at` in `to`, as far as they lie in clip.
    void put(const KeptRow& row, QImage& to, const QPoint& at, const QRect& clip) const;

    std::function<QString(const QString&)> m_shown;
    Frame m_frame;
    std::vector<int> m_lefts;  // of the columns, in pixels
    std::vector<int> m_pixels; // widths of the columns in pixels
    QRawFont m_raw;
    std::array<Glyph, 128> m_glyphs;
    QHash<char16_t, Glyph> m_moreGlyphs; // looked up when first drawn
    QHash<TileKey, int> m_tiles;         // indices into m_tileImages
    std::vector<QImage> m_tileImages;
    QHash<RowKey, KeptRow> m_rows;
    std::vector<QImage> m_spare; // strips of rows forgotten, for rows to come
    QImage m_strip;              // the time stamp and count columns of rows drawn together
    QImage m_canvas;             // cell pictures are drawn on
    QImage m_row;                // a row put together, for a painter not painting into an image
    quint64 m_paint = 0;
    qint64 m_rowsDrawn = 0;
};
