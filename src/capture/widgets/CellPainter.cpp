#include "capture/widgets/CellPainter.h"

// Qt
#include <QGlyphRun>
#include <QPainter>
// std
#include <algorithm>
#include <memory>

namespace {

constexpr const char* kNames[] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                                  "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                                  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                  "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};

// Distinct texts kept shaped: the bytes as hex and as characters, their labels, the
// characters of time stamps and counts.
constexpr qsizetype kShapesKept = 4096;

size_t combine(size_t seed, size_t value)
{
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

size_t colourKey(const QColor& colour)
{
    return colour.isValid() ? size_t(colour.rgba()) | (size_t(1) << 32) : 0;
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

CellPainter::CellPainter(const QFont& font, int textMargin,
                         std::function<QString(const QString&)> shown)
    : m_font(font), m_margin(textMargin), m_shown(std::move(shown))
{
    m_faces[Text] = QRawFont::fromFont(font);
    for (const Face face : {Label, LongLabel}) {
        QFont small = font;
        small.setPointSizeF(std::max(4.0, font.pointSizeF() * (face == LongLabel ? 0.55 : 0.7)));
        small.setStretch(QFont::Condensed);
        m_faces[face] = QRawFont::fromFont(small);
    }
}

CellPainter::Shape CellPainter::shapeOf(const QString& text, Face face) const
{
    Shape shape;
    shape.face = face;
    const QRawFont& raw = m_faces[face];
    const QList<quint32> glyphs =
        raw.isValid() ? raw.glyphIndexesForString(text) : QList<quint32>();
    if (glyphs.isEmpty() || glyphs.contains(0)) {
        shape.asText = true; // the font lacks a glyph: text layout finds one elsewhere
        return shape;
    }
    const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs);
    qreal x = 0;
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        shape.positions.append(QPointF(x, 0));
        shape.ink = std::max(shape.ink, x + raw.boundingRect(glyphs[i]).right());
        x += advances.value(i).x();
    }
    shape.glyphs = glyphs;
    shape.width = x;
    return shape;
}

const CellPainter::Shape& CellPainter::shape(const QString& cellText)
{
    if (const auto found = m_shapes.constFind(cellText); found != m_shapes.cend())
        return *found;
    const QString shown = m_shown(cellText);
    const QString label = ControlLabel(shown);
    // Bytes and labels are few and are kept; time stamps and counts differ from row to row
    // and are put together from the glyphs of their characters.
    if (label.isEmpty() && shown.size() > 2) {
        m_composed = Shape{};
        m_composed.shown = shown;
        for (const QChar c : shown) {
            const Shape& single = shape(QString(c));
            if (single.asText || single.face != Text) {
                m_composed.asText = true;
                break;
            }
            m_composed.glyphs.append(single.glyphs);
            m_composed.positions.append(QPointF(m_composed.width, 0));
            m_composed.ink = std::max(m_composed.ink, m_composed.width + single.ink);
            m_composed.width += single.width;
        }
        return m_composed;
    }
    if (m_shapes.size() >= kShapesKept)
        m_shapes.clear();
    Shape shaped = label.isEmpty() ? shapeOf(shown, Text)
                                   : shapeOf(label, label.size() > 2 ? LongLabel : Label);
    shaped.shown = shown;
    return *m_shapes.insert(cellText, std::move(shaped));
}

void CellPainter::beginPaint(const Frame& frame)
{
    ++m_paint;
    if (frame == m_frame)
        return;
    m_frame = frame;
    m_rows.clear();
    m_lefts.assign(frame.widths.size(), 0);
    for (size_t c = 1; c < frame.widths.size(); ++c)
        m_lefts[c] = m_lefts[c - 1] + frame.widths[c - 1];
}

void CellPainter::endPaint(int shown)
{
    if (m_rows.size() <= 2 * qsizetype(shown) + 8)
        return;
    m_rows.removeIf([this](const auto& kept) { return kept.value().paint != m_paint; });
}

std::vector<const QImage*> CellPainter::rows(const CaptureModel& model, const PaintState& state,
                                             int first, int last)
{
    struct Missing
    {
        int viewRow;
        size_t key;
        std::array<CaptureModel::Look, kViewColumns> looks;
    };
    std::vector<size_t> keys;
    std::vector<Missing> missing;
    for (int r = first; r <= last; ++r) {
        Missing row{r, 0, {}};
        for (int c = 0; c < kViewColumns; ++c) {
            row.looks[size_t(c)] = model.look(state, r, c);
            row.key = combine(row.key, qHash(model.cellText(r, c)));
            row.key = combine(row.key, colourKey(row.looks[size_t(c)].font));
            row.key = combine(row.key, colourKey(row.looks[size_t(c)].brush));
        }
        keys.push_back(row.key);
        if (const auto kept = m_rows.find(row.key); kept != m_rows.end())
            kept->paint = m_paint;
        else if (std::none_of(missing.begin(), missing.end(),
                              [&row](const Missing& m) { return m.key == row.key; }))
            missing.push_back(row);
    }
    if (!missing.empty()) {
        // The rows not kept are painted together into one strip; each row's image shares its
        // part of the strip, which lives as long as one of them.
        const qreal ratio = m_frame.pixelRatio;
        const int height = m_frame.height;
        const int width = m_lefts.back() + m_frame.widths.back();
        const int lines = qRound(height * ratio);
        auto strip = std::make_shared<QImage>(qRound(width * ratio), lines * int(missing.size()),
                                              QImage::Format_RGB32);
        strip->setDevicePixelRatio(ratio);
        strip->fill(m_frame.base);
        {
            QPainter painter(strip.get());
            Glyphs glyphs;
            for (size_t i = 0; i < missing.size(); ++i)
                addRow(painter, glyphs, model, missing[i].viewRow, int(i) * height,
                       missing[i].looks);
            drawGlyphs(painter, glyphs);
            // The grid lines over the cells: below each row and right of each cell.
            for (size_t i = 0; i < missing.size(); ++i)
                painter.fillRect(QRect(0, int(i + 1) * height - 1, width, 1), m_frame.grid);
            for (size_t c = 0; c < m_lefts.size(); ++c)
                painter.fillRect(
                    QRect(m_lefts[c] + m_frame.widths[c] - 1, 0, 1, height * int(missing.size())),
                    m_frame.grid);
        }
        for (size_t i = 0; i < missing.size(); ++i) {
            QImage image(
                strip->scanLine(int(i) * lines), strip->width(), lines, strip->bytesPerLine(),
                QImage::Format_RGB32,
                [](void* shared) { delete static_cast<std::shared_ptr<QImage>*>(shared); },
                new std::shared_ptr<QImage>(strip));
            image.setDevicePixelRatio(ratio);
            m_rows.insert(missing[i].key, {std::move(image), m_paint});
        }
    }
    std::vector<const QImage*> images;
    images.reserve(keys.size());
    for (const size_t key : keys)
        images.push_back(&m_rows.find(key)->image);
    return images;
}

void CellPainter::addRow(QPainter& painter, Glyphs& glyphs, const CaptureModel& model, int viewRow,
                         int top, const std::array<CaptureModel::Look, kViewColumns>& looks)
{
    const int height = m_frame.height;
    for (int c = 0; c < int(m_lefts.size()); ++c) {
        const QRect cell(m_lefts[size_t(c)], top, m_frame.widths[size_t(c)] - 1, height - 1);
        const CaptureModel::Look& look = looks[size_t(c)];
        if (look.brush.isValid())
            painter.fillRect(cell, look.brush);
        const QString& text = model.cellText(viewRow, c);
        if (text.isEmpty())
            continue;
        const Shape& s = shape(text);
        if (s.asText) {
            glyphs.texts.emplace_back(cell, s.shown, look.font);
            continue;
        }
        const QRawFont& raw = m_faces[s.face];
        // Text from the top left inside the margin; labels in the middle of the cell.
        const QPointF origin =
            s.face == Text
                ? QPointF(cell.left() + m_margin, cell.top() + raw.ascent())
                : QPointF(cell.left() + (cell.width() - s.width) / 2,
                          cell.top() + (cell.height() + raw.ascent() - raw.descent()) / 2);
        // A text whose ink goes beyond its cell and the grid line drawn over its edge is cut
        // at the cell's edge.
        if (origin.x() + s.ink > cell.right() + 2) {
            glyphs.texts.emplace_back(cell, s.shown, look.font);
            continue;
        }
        Run& run = glyphs.runs[{2 * int(s.face) + (look.font.isValid() ? 0 : 1),
                                look.font.isValid() ? look.font.rgba() : 0}];
        for (qsizetype i = 0; i < s.glyphs.size(); ++i) {
            run.glyphs.append(s.glyphs[i]);
            run.positions.append(origin + s.positions[i]);
        }
    }
}

void CellPainter::drawGlyphs(QPainter& painter, const Glyphs& glyphs)
{
    for (auto it = glyphs.runs.cbegin(); it != glyphs.runs.cend(); ++it) {
        const auto face = Face(it.key().first / 2);
        QColor colour = it.key().first % 2 == 1 ? m_frame.text : QColor::fromRgba(it.key().second);
        if (face != Text)
            colour.setAlphaF(0.6);
        QGlyphRun run;
        run.setRawFont(m_faces[face]);
        run.setGlyphIndexes(it->glyphs);
        run.setPositions(it->positions);
        painter.setPen(colour);
        painter.drawGlyphRun(QPointF(), run);
    }
    // Cut at the cell's edge, as item views draw their text.
    painter.setFont(m_font);
    for (const auto& [cell, text, colour] : glyphs.texts) {
        painter.setPen(colour.isValid() ? colour : m_frame.text);
        painter.setClipRect(cell);
        painter.drawText(cell.adjusted(m_margin, 0, 0, 0),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
    }
    painter.setClipping(false);
}
