#include "capture/widgets/CellPainter.h"

// Qt
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPaintEngine>
#include <QPainter>
// std
#include <algorithm>
#include <cstring>
#include <numeric>
#include <tuple>

namespace {

constexpr const char* kNames[] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                                  "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                                  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                  "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};

// Cell pictures kept: the byte texts of a view in the few colours a window shows them in.
constexpr qsizetype kTilesKept = 4096;
// Rows put together at a time: their time stamps and counts are drawn in one go.
constexpr size_t kBatch = 32;

// A line of pixels: short, so in chunks the compiler copies in place rather than by a call.
void CopyLine(uchar* out, const uchar* in, size_t bytes)
{
    size_t i = 0;
    for (; i + 16 <= bytes; i += 16)
        std::memcpy(out + i, in + i, 16);
    for (; i < bytes; i += 4)
        std::memcpy(out + i, in + i, 4);
}

size_t combine(size_t seed, size_t value)
{
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

} // namespace

QString ControlLabel(const QString& text)
{
    if (text.size() != 1)
        return {};
    const char16_t c = text.at(0).unicode();
    if (c >= 0x2400 && c < 0x2420)
        return QString::fromLatin1(kNames[c - 0x2400]);
    if (c == 0x2421)
        return QStringLiteral("DEL");
    if (c >= 0x80 && c < 0xA0)
        return QString::number(c, 16).toUpper();
    return {};
}

// The texts of the time stamp and count columns of the rows drawn together: glyph runs by
// colour, and texts that do not fit their cell or lack a glyph, laid out as text and cut at
// their cell.
class CellPainter::Texts
{
public:
    QHash<QRgb, Placed> runs;
    std::vector<std::tuple<QRectF, QString, QColor>> cut;
};

CellPainter::CellPainter(std::function<QString(const QString&)> shown) : m_shown(std::move(shown))
{}

CellPainter::~CellPainter() = default;

void CellPainter::beginPaint(const Frame& frame)
{
    ++m_paint;
    const bool sameFrame = frame == m_frame;
    // Kept rows name their cell pictures: both are forgotten together, between paints.
    if (!sameFrame || m_tileImages.size() >= size_t(kTilesKept)) {
        m_rows.clear();
        m_tiles.clear();
        m_tileImages.clear();
    }
    if (sameFrame)
        return;
    m_frame = frame;
    m_spare.clear();
    m_strip = QImage();
    m_row = QImage();
    m_canvas = QImage();
    const qreal ratio = frame.pixelRatio;
    m_lefts.assign(frame.widths.size(), 0);
    m_pixels.assign(frame.widths.size(), 0);
    int left = 0;
    for (size_t c = 0; c < frame.widths.size(); ++c) {
        const int right = qRound((left + frame.widths[c]) * ratio);
        m_lefts[c] = qRound(left * ratio);
        m_pixels[c] = right - m_lefts[c];
        left += frame.widths[c];
    }
    m_raw = QRawFont::fromFont(frame.font);
    for (char16_t c = 0; c < m_glyphs.size(); ++c)
        m_glyphs[c] = lookUp(c);
    m_moreGlyphs.clear();
}

CellPainter::Glyph CellPainter::lookUp(char16_t c) const
{
    Glyph g;
    const QList<quint32> indexes =
        m_raw.isValid() ? m_raw.glyphIndexesForString(QString(QChar(c))) : QList<quint32>();
    if (c < 0x20 || indexes.size() != 1 || indexes.first() == 0)
        return g;
    g.index = indexes.first();
    g.advance = m_raw.advancesForGlyphIndexes(indexes).value(0).x();
    g.ink = m_raw.boundingRect(g.index).right();
    g.found = true;
    return g;
}

void CellPainter::endPaint(int shown)
{
    const size_t most = 2 * size_t(shown) + 8;
    if (size_t(m_rows.size()) <= most)
        return;
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (it->paint == m_paint) {
            ++it;
            continue;
        }
        // As many strips are kept for rows to come: rows all new in every paint (paging)
        // take no new memory.
        if (m_spare.size() < most)
            m_spare.push_back(std::move(it->strip));
        it = m_rows.erase(it);
    }
}

quint64 CellPainter::Packed(const CaptureModel::Look& look)
{
    const auto one = [](const QColor& c) {
        return c.isValid() ? quint64(c.rgb() & 0xFFFFFF) | (quint64(1) << 24) : 0;
    };
    return one(look.font) | one(look.brush) << 32;
}

CaptureModel::Look CellPainter::Unpacked(quint64 look)
{
    const auto one = [](quint64 c) {
        return c & (quint64(1) << 24) ? QColor(QRgb(0xFF000000 | (c & 0xFFFFFF))) : QColor();
    };
    return {one(look), one(look >> 32)};
}

CellPainter::RowKey CellPainter::keyOf(const CaptureModel& model, const PaintState& state,
                                       int row) const
{
    RowKey key;
    for (int c = 0; c < kViewColumns; ++c) {
        const QString& text = model.cellText(row, c);
        const quint64 look = Packed(model.look(state, row, c));
        key.hash = combine(combine(key.hash, qHash(text)), size_t(look));
        key.texts[size_t(c)] = text;
        key.looks[size_t(c)] = look;
    }
    return key;
}

QImage CellPainter::drawTile(const QString& text, const CaptureModel::Look& look, int column)
{
    const qreal ratio = m_frame.pixelRatio;
    const QSize size(m_pixels[size_t(column)], qRound(m_frame.height * ratio));
    // Drawn on a canvas kept for all cells, which keeps its paint engine: one for every
    // picture would cost more than the picture.
    if (m_canvas.width() < size.width()) {
        m_canvas = QImage(*std::max_element(m_pixels.begin(), m_pixels.end()), size.height(),
                          QImage::Format_RGB32);
        m_canvas.setDevicePixelRatio(ratio);
    }
    // The grid lines right of and below the cell.
    const QRgb grid = m_frame.grid.rgb();
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(m_canvas.scanLine(y));
        std::fill(line, line + size.width(), grid);
    }
    {
        QPainter painter(&m_canvas);
        paintCell(painter, QRectF(0, 0, size.width() / ratio - 1, m_frame.height - 1), text, look);
    }
    QImage image = m_canvas.copy(QRect(QPoint(), size));
    image.setDevicePixelRatio(ratio);
    return image;
}

void CellPainter::paintCell(QPainter& painter, const QRectF& cell, const QString& text,
                            const CaptureModel::Look& look)
{
    painter.fillRect(cell, look.brush.isValid() ? look.brush : m_frame.base);
    if (text.isEmpty())
        return;
    // Cut at the cell's edge, as item views draw their text.
    painter.setClipRect(cell);
    const QColor colour = look.font.isValid() ? look.font : m_frame.text;
    const QString shown = m_shown(text);
    const QString label = ControlLabel(shown);
    if (label.isEmpty()) {
        painter.setPen(colour);
        // From the glyphs looked up once where they fit, as the time stamps are drawn.
        Placed glyphs;
        if (placeGlyphs(shown, cell, glyphs)) {
            QGlyphRun run;
            run.setRawFont(m_raw);
            run.setGlyphIndexes(glyphs.glyphs);
            run.setPositions(glyphs.positions);
            painter.drawGlyphRun(QPointF(), run);
            return;
        }
        painter.setFont(m_frame.font);
        painter.drawText(cell.adjusted(m_frame.margin, 0, 0, 0),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, shown);
        return;
    }
    // Letters as high as the cell allows; a label wider than the cell is narrowed, not made
    // smaller, so that it stays readable at every zoom.
    QFont font = m_frame.font;
    font.setPixelSize(std::max(6, int(cell.height()) * 5 / 8));
    painter.setFont(font);
    const QRectF room = cell.adjusted(1, 0, -1, 0);
    const qreal width = QFontMetricsF(font).horizontalAdvance(label);
    painter.translate(room.center());
    painter.scale(std::min<qreal>(1.0, room.width() / width), 1.0);
    QColor faint = colour;
    faint.setAlphaF(0.75);
    painter.setPen(faint);
    painter.drawText(QRectF(-width / 2, -room.height() / 2, width, room.height()), Qt::AlignCenter,
                     label);
}

int CellPainter::tile(const QString& text, quint64 look, int column)
{
    // The characters, their number (NUL is a character) and the width.
    TileKey key{quint64(text.size()) << 32 | quint64(m_pixels[size_t(column)]) << 40, look, {}};
    if (text.size() <= 2) {
        for (qsizetype i = 0; i < text.size(); ++i)
            key.text |= quint64(text.at(i).unicode()) << (16 * i);
    } else {
        key.longer = text;
    }
    if (const auto found = m_tiles.constFind(key); found != m_tiles.cend())
        return *found;
    m_tileImages.push_back(drawTile(text, Unpacked(look), column));
    return *m_tiles.insert(std::move(key), int(m_tileImages.size() - 1));
}

void CellPainter::Copy(const QImage& from, const QRect& source, QImage& to, const QPoint& at)
{
    const qsizetype fromLine = from.bytesPerLine();
    const qsizetype toLine = to.bytesPerLine();
    const uchar* in = from.constBits() + source.top() * fromLine + qsizetype(source.left()) * 4;
    uchar* out = to.bits() + at.y() * toLine + qsizetype(at.x()) * 4;
    for (int y = 0; y < source.height(); ++y, in += fromLine, out += toLine)
        CopyLine(out, in, size_t(source.width()) * 4);
}

bool CellPainter::placeGlyphs(const QString& text, const QRectF& cell, Placed& run)
{
    QPointF at(cell.left() + m_frame.margin, cell.top() + m_raw.ascent());
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c >= m_glyphs.size() && !m_moreGlyphs.contains(c))
            m_moreGlyphs.insert(c, lookUp(c));
        const Glyph& g = c < m_glyphs.size() ? m_glyphs[c] : *m_moreGlyphs.constFind(c);
        // A glyph missing from the font, or ink beyond the cell: laid out as text.
        if (!g.found || at.x() + g.ink > cell.right())
            return false;
        run.glyphs.append(g.index);
        run.positions.append(at);
        at.rx() += g.advance;
    }
    return true;
}

void CellPainter::composeRow(KeptRow& row, const RowKey& key, int line, Texts& texts)
{
    const qreal ratio = m_frame.pixelRatio;
    for (int c = 0; c < kViewColumns; ++c) {
        const QString& text = key.texts[size_t(c)];
        const quint64 look = key.looks[size_t(c)];
        if (c >= 2) {
            row.tiles[size_t(c - 2)] = tile(text, look, c);
            continue;
        }
        // The time stamps and counts differ from row to row: they are drawn over the picture
        // of an empty cell in the strip.
        const QImage& picture = m_tileImages[size_t(tile(QString(), look, c))];
        Copy(picture, picture.rect(), m_strip, QPoint(m_lefts[size_t(c)], line));
        if (text.isEmpty())
            continue;
        const QRectF cell(m_lefts[size_t(c)] / ratio, line / ratio, m_frame.widths[size_t(c)] - 1,
                          m_frame.height - 1);
        const QColor font = Unpacked(look).font;
        const QColor colour = font.isValid() ? font : m_frame.text;
        Placed glyphs;
        if (!placeGlyphs(text, cell, glyphs)) {
            texts.cut.emplace_back(cell, text, colour);
            continue;
        }
        Placed& run = texts.runs[colour.rgba()];
        run.glyphs.append(glyphs.glyphs);
        run.positions.append(glyphs.positions);
    }
}

QImage CellPainter::newStrip()
{
    if (!m_spare.empty()) {
        QImage image = std::move(m_spare.back());
        m_spare.pop_back();
        return image;
    }
    QImage image(m_lefts[2], qRound(m_frame.height * m_frame.pixelRatio), QImage::Format_RGB32);
    image.setDevicePixelRatio(m_frame.pixelRatio);
    return image;
}

void CellPainter::drawTexts(const Texts& texts)
{
    QPainter painter(&m_strip);
    for (auto it = texts.runs.cbegin(); it != texts.runs.cend(); ++it) {
        QGlyphRun run;
        run.setRawFont(m_raw);
        run.setGlyphIndexes(it->glyphs);
        run.setPositions(it->positions);
        painter.setPen(QColor::fromRgba(it.key()));
        painter.drawGlyphRun(QPointF(), run);
    }
    painter.setFont(m_frame.font);
    for (const auto& [cell, text, colour] : texts.cut) {
        painter.setPen(colour);
        painter.setClipRect(cell);
        painter.drawText(cell.adjusted(m_frame.margin, 0, 0, 0),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
    }
}

QImage* CellPainter::directTarget(QPainter& painter, QRegion& clip) const
{
    QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || !engine->paintDevice() ||
        engine->paintDevice()->devType() != QInternal::Image)
        return nullptr;
    auto* image = static_cast<QImage*>(engine->paintDevice());
    // Pixels as the pictures hold them (opaque), written in place without a copy being made.
    if ((image->format() != QImage::Format_RGB32 &&
         image->format() != QImage::Format_ARGB32_Premultiplied) ||
        !image->isDetached())
        return nullptr;
    const QTransform& device = painter.deviceTransform();
    if (device.type() > QTransform::TxScale || !qFuzzyCompare(device.m11(), m_frame.pixelRatio) ||
        !qFuzzyCompare(device.m22(), m_frame.pixelRatio) || painter.opacity() < 1 ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return nullptr;
    // Where the widget may paint (the system clip is in device pixels), and the painter's own
    // clip.
    const QRegion system = engine->systemClip();
    clip = system.isEmpty() ? QRegion(image->rect()) : system & image->rect();
    if (painter.hasClipping())
        clip &= device.map(painter.clipRegion());
    return image;
}

void CellPainter::put(const KeptRow& row, QImage& to, const QPoint& at, const QRect& clip) const
{
    const QRect area =
        QRect(at, QSize(m_lefts.back() + m_pixels.back(), row.strip.height())) & clip;
    if (area.isEmpty())
        return;
    // The strip and the byte cells as far as each lies in the area, copied line by line.
    struct Span
    {
        const uchar* in;
        qsizetype inLine;
        int left;
        int width;
    };
    std::array<Span, kViewColumns - 1> spans;
    size_t count = 0;
    const auto add = [&](const QImage& from, int left, int width) {
        const int l = std::max(area.left(), at.x() + left);
        const int r = std::min(area.right() + 1, at.x() + left + width);
        if (l < r)
            spans[count++] = {from.constBits() + (area.top() - at.y()) * from.bytesPerLine() +
                                  qsizetype(l - at.x() - left) * 4,
                              from.bytesPerLine(), l, r - l};
    };
    add(row.strip, 0, m_lefts[2]);
    for (size_t c = 2; c < size_t(kViewColumns); ++c)
        add(m_tileImages[size_t(row.tiles[c - 2])], m_lefts[c], m_pixels[c]);
    const qsizetype toLine = to.bytesPerLine();
    uchar* out = to.bits() + area.top() * toLine;
    for (int y = 0; y < area.height(); ++y, out += toLine) {
        for (size_t i = 0; i < count; ++i)
            CopyLine(out + qsizetype(spans[i].left) * 4, spans[i].in + y * spans[i].inLine,
                     size_t(spans[i].width) * 4);
    }
}

QRect CellPainter::paint(QPainter& painter, const QPoint& at, const CaptureModel& model,
                         const PaintState& state, int first, int last)
{
    std::vector<RowKey> keys;
    std::vector<size_t> missing; // indices into keys
    keys.reserve(size_t(last - first + 1));
    for (int r = first; r <= last; ++r) {
        keys.push_back(keyOf(model, state, r));
        const RowKey& key = keys.back();
        if (const auto kept = m_rows.find(key); kept != m_rows.end())
            kept->paint = m_paint;
        else if (std::none_of(missing.begin(), missing.end(),
                              [&](size_t m) { return keys[m] == key; }))
            missing.push_back(keys.size() - 1);
    }
    // Rows not kept are put together a few at a time: the texts of their time stamps and
    // counts are drawn together into a strip.
    const int height = m_frame.height;
    const int lines = qRound(height * m_frame.pixelRatio);
    if (!missing.empty() && m_strip.height() < lines * int(kBatch)) {
        m_strip = QImage(m_lefts[2], lines * int(kBatch), QImage::Format_RGB32);
        m_strip.setDevicePixelRatio(m_frame.pixelRatio);
    }
    for (size_t from = 0; from < missing.size(); from += kBatch) {
        const size_t to = std::min(missing.size(), from + kBatch);
        std::vector<KeptRow> rows(to - from);
        Texts texts;
        for (size_t i = from; i < to; ++i)
            composeRow(rows[i - from], keys[missing[i]], int(i - from) * lines, texts);
        drawTexts(texts);
        for (size_t i = from; i < to; ++i) {
            KeptRow& row = rows[i - from];
            row.strip = newStrip();
            Copy(m_strip, QRect(0, int(i - from) * lines, m_strip.width(), lines), row.strip, {});
            row.paint = m_paint;
            m_rows.insert(keys[missing[i]], std::move(row));
        }
        m_rowsDrawn += qint64(to - from);
    }
    // Into the pixels painted into where the painter allows it, else as images.
    QRegion clip;
    QImage* target = directTarget(painter, clip);
    const QTransform& device = painter.deviceTransform();
    for (size_t i = 0; i < keys.size(); ++i) {
        const KeptRow& row = *m_rows.constFind(keys[i]);
        const QPoint place = at + QPoint(0, int(i) * height);
        const QPointF mapped = device.map(QPointF(place));
        const QPoint pixel = mapped.toPoint();
        if (target && QPointF(pixel) == mapped) {
            for (const QRect& rect : clip)
                put(row, *target, pixel, rect);
            continue;
        }
        if (m_row.isNull()) {
            m_row = QImage(m_lefts.back() + m_pixels.back(), lines, QImage::Format_RGB32);
            m_row.setDevicePixelRatio(m_frame.pixelRatio);
        }
        put(row, m_row, {}, m_row.rect());
        painter.drawImage(place, m_row);
    }
    const int width = std::accumulate(m_frame.widths.begin(), m_frame.widths.end(), 0);
    return QRect(at, QSize(width, int(keys.size()) * height));
}
