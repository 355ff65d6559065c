#include "capture/widgets/CellPainter.h"

// Qt
#include <QFontMetricsF>
#include <QGlyphRun>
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
// The images of the rows drawn at a time, at most: they stay in the processor's cache until
// they are put on screen.
constexpr qsizetype kBatchBytes = 256 * 1024;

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
    struct Run
    {
        QList<quint32> glyphs;
        QList<QPointF> positions;
    };
    QHash<QRgb, Run> runs;
    std::vector<std::tuple<QRectF, QString, QColor>> cut;
};

CellPainter::CellPainter(std::function<QString(const QString&)> shown) : m_shown(std::move(shown))
{}

CellPainter::~CellPainter() = default;

void CellPainter::beginPaint(const Frame& frame)
{
    ++m_paint;
    if (frame == m_frame)
        return;
    m_frame = frame;
    m_rows.clear();
    m_tiles.clear();
    m_spare.clear();
    m_strip = QImage();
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
    for (char16_t c = 0; c < m_glyphs.size(); ++c) {
        Glyph& g = m_glyphs[c];
        g = Glyph{};
        const QList<quint32> indexes =
            m_raw.isValid() ? m_raw.glyphIndexesForString(QString(QChar(c))) : QList<quint32>();
        if (c < 0x20 || indexes.size() != 1 || indexes.first() == 0)
            continue;
        g.index = indexes.first();
        g.advance = m_raw.advancesForGlyphIndexes(indexes).value(0).x();
        g.ink = m_raw.boundingRect(g.index).right();
        g.found = true;
    }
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
        // As many images are kept for rows to come: rows all new in every paint (paging)
        // take no new memory.
        if (m_spare.size() < most)
            m_spare.push_back(std::move(it->image));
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

QImage CellPainter::drawTile(const QString& text, const CaptureModel::Look& look, int column) const
{
    const qreal ratio = m_frame.pixelRatio;
    QImage image(m_pixels[size_t(column)], qRound(m_frame.height * ratio), QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    // The grid lines right of and below the cell.
    image.fill(m_frame.grid);
    QPainter painter(&image);
    const QRectF cell(0, 0, image.width() / ratio - 1, m_frame.height - 1);
    painter.fillRect(cell, look.brush.isValid() ? look.brush : m_frame.base);
    if (text.isEmpty())
        return image;
    // Cut at the cell's edge, as item views draw their text.
    painter.setClipRect(cell);
    const QColor colour = look.font.isValid() ? look.font : m_frame.text;
    const QString shown = m_shown(text);
    const QString label = ControlLabel(shown);
    if (label.isEmpty()) {
        painter.setFont(m_frame.font);
        painter.setPen(colour);
        painter.drawText(cell.adjusted(m_frame.margin, 0, 0, 0),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, shown);
        return image;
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
    return image;
}

const QImage& CellPainter::tile(const QString& text, quint64 look, int column)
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
    if (m_tiles.size() >= kTilesKept)
        m_tiles.clear();
    QImage image = drawTile(text, Unpacked(look), column);
    return *m_tiles.insert(std::move(key), std::move(image));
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

void CellPainter::composeRow(QImage& image, const RowKey& key, int line, Texts& texts)
{
    const qreal ratio = m_frame.pixelRatio;
    // Shared copies: a tile drawn later may move those in the cache.
    std::array<QImage, kViewColumns> pictures;
    for (int c = 0; c < kViewColumns; ++c) {
        const QString& text = key.texts[size_t(c)];
        const quint64 look = key.looks[size_t(c)];
        // The time stamps and counts differ from row to row: they are drawn over the picture
        // of an empty cell in the strip.
        const bool byte = c >= 2;
        pictures[size_t(c)] = tile(byte ? text : QString(), look, c);
        if (byte)
            continue;
        const QImage& picture = pictures[size_t(c)];
        Copy(picture, picture.rect(), m_strip, QPoint(m_lefts[size_t(c)], line));
        if (text.isEmpty())
            continue;
        const QRectF cell(m_lefts[size_t(c)] / ratio, line / ratio, m_frame.widths[size_t(c)] - 1,
                          m_frame.height - 1);
        const QColor font = Unpacked(look).font;
        const QColor colour = font.isValid() ? font : m_frame.text;
        QPointF at(cell.left() + m_frame.margin, cell.top() + m_raw.ascent());
        Texts::Run glyphs;
        bool fits = true;
        for (const QChar ch : text) {
            const Glyph& g = ch.unicode() < m_glyphs.size() ? m_glyphs[ch.unicode()] : Glyph{};
            // A glyph missing from the font, or ink beyond the cell: laid out as text.
            if (!g.found || at.x() + g.ink > cell.right()) {
                fits = false;
                break;
            }
            glyphs.glyphs.append(g.index);
            glyphs.positions.append(at);
            at.rx() += g.advance;
        }
        if (!fits) {
            texts.cut.emplace_back(cell, text, colour);
            continue;
        }
        Texts::Run& run = texts.runs[colour.rgba()];
        run.glyphs.append(glyphs.glyphs);
        run.positions.append(glyphs.positions);
    }
    // The byte cells line by line.
    const qsizetype toLine = image.bytesPerLine();
    uchar* out = image.bits();
    std::array<const uchar*, kViewColumns> in;
    for (int c = 2; c < kViewColumns; ++c)
        in[size_t(c)] = pictures[size_t(c)].constBits();
    for (int y = 0; y < image.height(); ++y, out += toLine) {
        for (size_t c = 2; c < kViewColumns; ++c) {
            CopyLine(out + qsizetype(m_lefts[c]) * 4, in[c], size_t(m_pixels[c]) * 4);
            in[c] += pictures[c].bytesPerLine();
        }
    }
}

QImage CellPainter::newRowImage()
{
    if (!m_spare.empty()) {
        QImage image = std::move(m_spare.back());
        m_spare.pop_back();
        return image;
    }
    QImage image(m_lefts.back() + m_pixels.back(), qRound(m_frame.height * m_frame.pixelRatio),
                 QImage::Format_RGB32);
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
    const int height = m_frame.height;
    const auto place = [&](size_t i) { return at + QPoint(0, int(i) * height); };
    // Rows not kept are drawn a few at a time: the images of the rows, then the texts of their
    // time stamps and counts together in a strip.
    const int lines = qRound(height * m_frame.pixelRatio);
    const qsizetype rowBytes = qsizetype(lines) * (m_lefts.back() + m_pixels.back()) * 4;
    const size_t batch = size_t(std::max<qsizetype>(1, kBatchBytes / rowBytes));
    if (!missing.empty() && m_strip.height() < lines * int(batch)) {
        m_strip = QImage(m_lefts[2], lines * int(batch), QImage::Format_RGB32);
        m_strip.setDevicePixelRatio(m_frame.pixelRatio);
    }
    for (size_t from = 0; from < missing.size(); from += batch) {
        const size_t to = std::min(missing.size(), from + batch);
        std::vector<QImage> images;
        Texts texts;
        for (size_t i = from; i < to; ++i) {
            images.push_back(newRowImage());
            composeRow(images.back(), keys[missing[i]], int(i - from) * lines, texts);
        }
        drawTexts(texts);
        for (size_t i = from; i < to; ++i) {
            QImage& image = images[i - from];
            Copy(m_strip, QRect(0, int(i - from) * lines, m_strip.width(), lines), image, {});
            m_rows.insert(keys[missing[i]], {std::move(image), m_paint});
        }
        // On screen while their images are still in the cache.
        for (size_t i = from; i < to; ++i)
            painter.drawImage(place(missing[i]), m_rows.find(keys[missing[i]])->image);
        m_rowsDrawn += qint64(to - from);
    }
    // The kept rows, and rows like one drawn just now.
    for (size_t i = 0; i < keys.size(); ++i) {
        if (std::find(missing.begin(), missing.end(), i) == missing.end())
            painter.drawImage(place(i), m_rows.find(keys[i])->image);
    }
    const int width = std::accumulate(m_frame.widths.begin(), m_frame.widths.end(), 0);
    return QRect(at, QSize(width, int(keys.size()) * height));
}
