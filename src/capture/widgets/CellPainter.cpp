#include "capture/widgets/CellPainter.h"

// Qt
#include <QGlyphRun>
#include <QPainter>
// std
#include <algorithm>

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
    // An empty row with its grid lines, which every row image starts from: the lines right
    // of each cell and below the row.
    const int width = m_lefts.empty() ? 0 : m_lefts.back() + frame.widths.back();
    m_emptyRow = QImage(QSize(width, frame.height) * frame.pixelRatio, QImage::Format_RGB32);
    m_emptyRow.setDevicePixelRatio(frame.pixelRatio);
    m_emptyRow.fill(frame.base);
    QPainter painter(&m_emptyRow);
    for (size_t c = 0; c < m_lefts.size(); ++c)
        painter.fillRect(QRect(m_lefts[c] + frame.widths[c] - 1, 0, 1, frame.height), frame.grid);
    painter.fillRect(QRect(0, frame.height - 1, width, 1), frame.grid);
}

void CellPainter::endPaint(int shown)
{
    if (m_rows.size() <= 2 * qsizetype(shown) + 8)
        return;
    m_rows.removeIf([this](const auto& kept) { return kept.value().paint != m_paint; });
}

const QImage& CellPainter::row(const CaptureModel& model, const PaintState& state, int viewRow)
{
    std::array<CaptureModel::Look, kViewColumns> looks;
    size_t key = 0;
    for (int c = 0; c < kViewColumns; ++c) {
        looks[size_t(c)] = model.look(state, viewRow, c);
        key = combine(key, qHash(model.cellText(viewRow, c)));
        key = combine(key, colourKey(looks[size_t(c)].font));
        key = combine(key, colourKey(looks[size_t(c)].brush));
    }
    KeptRow& kept = m_rows[key];
    kept.paint = m_paint;
    if (kept.image.isNull()) {
        kept.image = m_emptyRow.copy();
        QPainter painter(&kept.image);
        paintRow(painter, model, viewRow, looks);
        ++m_rowsPainted;
    }
    return kept.image;
}

void CellPainter::paintRow(QPainter& painter, const CaptureModel& model, int viewRow,
                           const std::array<CaptureModel::Look, kViewColumns>& looks)
{
    const int height = m_frame.height;
    // Glyphs by face and colour: twice the face, plus one for the view's colour.
    QHash<QPair<int, QRgb>, Run> runs;
    std::vector<std::tuple<QRect, QString, QColor>> texts;
    for (int c = 0; c < int(m_lefts.size()); ++c) {
        const QRect cell(m_lefts[size_t(c)], 0, m_frame.widths[size_t(c)] - 1, height - 1);
        const CaptureModel::Look& look = looks[size_t(c)];
        if (look.brush.isValid())
            painter.fillRect(cell, look.brush);
        const QString& text = model.cellText(viewRow, c);
        if (text.isEmpty())
            continue;
        const Shape& s = shape(text);
        if (s.asText) {
            texts.emplace_back(cell, s.shown, look.font);
            continue;
        }
        const QRawFont& raw = m_faces[s.face];
        // Text from the top left inside the margin; labels in the middle of the cell.
        const QPointF origin =
            s.face == Text
                ? QPointF(cell.left() + m_margin, cell.top() + raw.ascent())
                : QPointF(cell.left() + (cell.width() - s.width) / 2,
                          cell.top() + (cell.height() + raw.ascent() - raw.descent()) / 2);
        Run& run = runs[{2 * int(s.face) + (look.font.isValid() ? 0 : 1),
                         look.font.isValid() ? look.font.rgba() : 0}];
        for (qsizetype i = 0; i < s.glyphs.size(); ++i) {
            run.glyphs.append(s.glyphs[i]);
            run.positions.append(origin + s.positions[i]);
        }
    }
    for (auto it = runs.cbegin(); it != runs.cend(); ++it) {
        const auto face = Face(it.key().first / 2);
        QColor colour = it.key().first % 2 == 1 ? m_frame.text : QColor::fromRgba(it.key().second);
        if (face != Text)
            colour.setAlphaF(0.6);
        QGlyphRun glyphs;
        glyphs.setRawFont(m_faces[face]);
        glyphs.setGlyphIndexes(it->glyphs);
        glyphs.setPositions(it->positions);
        painter.setPen(colour);
        painter.drawGlyphRun(QPointF(), glyphs);
    }
    painter.setFont(m_font);
    for (const auto& [cell, text, colour] : texts) {
        painter.setPen(colour.isValid() ? colour : m_frame.text);
        painter.drawText(cell.adjusted(m_margin, 0, -m_margin, 0), Qt::AlignLeft | Qt::AlignTop,
                         text);
    }
}
