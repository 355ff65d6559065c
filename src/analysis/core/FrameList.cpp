/*
 * Lists the frames found in stored capture rows and turns them into text. scan reads rows in
 * chunks, row joins them into blocks, scanBlock moves through a block's bytes, frameAt matches and
 * measures a frame, and add links it to the one it answers. The open block, its offsets and the
 * last stamp live in members, so a block may span chunks and calls. The list keeps positions, not
 * bytes: frameBytes and content read the rows again, so the source must still be readable then.
 */
#include "analysis/core/FrameList.h"

#include "analysis/core/StoreChunks.h"
#include "base/core/Errors.h"
#include "capture/core/CaptureStore.h"
#include "protocols/core/ModbusRtu.h"

// Qt
#include <QFile>
// std
#include <algorithm>

qint64 StoreRows::rowCount() const
{
    return m_store.rowCount();
}

void StoreRows::read(qint64 first, CaptureRecord* records, qint64 count) const
{
    m_store.read(first, records, count);
}

qint64 FileRows::rowCount() const
{
    return m_file.size() / kRecordSize;
}

void FileRows::read(qint64 first, CaptureRecord* records, qint64 count) const
{
    const qint64 size = count * kRecordSize;
    // Records are read straight into memory, so the file holds them in the layout of
    // CaptureRecord. The range is tested before seeking and a short read throws too, so on return
    // all count records are filled.
    if (first < 0 || first + count > rowCount() || !m_file.seek(first * kRecordSize) ||
        m_file.read(reinterpret_cast<char*>(records), size) != size)
        throw IoError(QStringLiteral("Soubor \"%1\" nelze přečíst (řádek %2): %3")
                          .arg(m_file.fileName())
                          .arg(first)
                          .arg(m_file.errorString()));
}

bool FrameFilter::accepts(const ListedFrame& frame) const
{
    // A pair index has a meaning within its protocol alone, so pair is ignored while protocol is
    // -1.
    return (protocol < 0 || (frame.protocol == protocol && (pair < 0 || frame.pair == pair))) &&
           (!check || frame.check == *check);
}

namespace Analysis {

namespace {

constexpr qint32 kDayMs = 24 * 3600 * 1000;

// The stamp of a block's head row, "R-hh:mm:ss.zzz", in ms of the day; -1 when it has none.
qint32 headTime(const CaptureRecord& record)
{
    const char* t = record.text.data();
    if (record.length < 14 || t[1] != '-' || t[4] != ':' || t[7] != ':' || t[10] != '.')
        return -1;
    const auto number = [t](int at, int digits) {
        int v = 0;
        for (int i = at; i < at + digits; ++i) {
            if (t[i] < '0' || t[i] > '9')
                return -1;
            v = v * 10 + (t[i] - '0');
        }
        return v;
    };
    const int h = number(2, 2);
    const int m = number(5, 2);
    const int s = number(8, 2);
    const int ms = number(11, 3);
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59 || ms < 0)
        return -1;
    // 01:02:03.004 gives ((60 + 2) * 60 + 3) * 1000 + 4 = 3723004.
    return ((h * 60 + m) * 60 + s) * 1000 + ms;
}

QString csvField(const QString& text)
{
    if (!text.contains(u';') && !text.contains(u'"') && !text.contains(u'\n') &&
        !text.contains(u'\r'))
        return text;
    return u'"' + QString(text).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

} // namespace

// The row count is taken once, so rows added later are not listed. m_byStartByte is filled in
// table order, which makes the earlier protocol win in frameAt.
FrameList::FrameList(const ProtocolTable& table, const RowSource& rows)
    : m_table(table), m_rows(rows), m_rowCount(rows.rowCount())
{
    m_pairIndex.resize(size_t(table.size()));
    for (qsizetype i = 0; i < table.size(); ++i) {
        const ProtocolDefinition& p = table[i];
        m_byStartByte[p.StartByte].push_back(qint32(i));
        QHash<quint16, qint32>& index = m_pairIndex[size_t(i)];
        // The first pair that matches either way wins; with equal addresses the reply
        // reading, as the inspector decodes.
        const auto add = [&index](quint8 a, quint8 b, qint32 value) {
            const quint16 key = quint16(a << 8 | b);
            if (!index.contains(key))
                index.insert(key, value);
        };
        for (qsizetype j = 0; j < p.pairs.size(); ++j) {
            const StationPair& q = p.pairs[j];
            // Pair 1 is stored as 3 when its second station sends and as 2 when its first does;
            // frameAt splits the value by / 2 and % 2.
            add(q.second, q.first, qint32(2 * j + 1));
            add(q.first, q.second, qint32(2 * j));
        }
    }
    m_finished = m_rowCount == 0;
}

bool FrameList::scan(qint64 rows)
{
    while (!m_finished && rows > 0) {
        const qint64 n = std::min({kChunkRows, rows, m_rowCount - m_next});
        readChunk(n);
        rows -= n;
        if (m_next == m_rowCount) {
            // No head row follows the last block, so it is closed here; otherwise positions still
            // waiting for more bytes would not be scanned.
            endBlock();
            m_finished = true;
        }
    }
    return m_finished;
}

void FrameList::scanAll()
{
    while (!scan(kChunkRows)) {
    }
}

void FrameList::readChunk(qint64 rows)
{
    if (m_chunk.size() < size_t(rows))
        m_chunk.resize(size_t(rows));
    // A read that throws leaves m_next and the open block as they were, so the same rows can be
    // tried again.
    m_rows.read(m_next, m_chunk.data(), rows);
    for (qint64 i = 0; i < rows; ++i) {
        row(m_chunk[size_t(i)]);
        // Counted up after row, because beginBlock takes m_next as the number of the current
        // record.
        ++m_next;
    }
}

void FrameList::row(const CaptureRecord& record)
{
    const bool head = record.length > 0 && record.text[0] != ',';
    // A block starts at a head row, at a continuation row when no block is open, and after a row
    // with an empty cell.
    if (head || !m_inBlock || m_blockEnded) {
        endBlock();
        beginBlock(record);
    }
    const ByteCells cells = StoreChunks::cells(record);
    int n = 0;
    while (n < kBytesPerRow && cells[size_t(n)] >= 0) {
        if (!m_toBlockEnd)
            m_bytes.append(char(cells[size_t(n)]));
        ++n;
    }
    if (m_toBlockEnd)
        m_base += n; // the rest of the block belongs to the last frame
    // A row with an empty cell is its block's last.
    m_blockEnded = n < kBytesPerRow;
    scanBlock();
}

void FrameList::beginBlock(const CaptureRecord& record)
{
    if (record.length > 0 && record.text[0] != ',') {
        m_lastTime = headTime(record);
        const char d = record.text[0];
        m_lastDirection = d == 'R' || d == 'S' ? d : 0;
    }
    m_inBlock = true;
    m_blockEnded = false;
    m_blockRow = m_next;
    m_blockTime = m_lastTime;
    m_blockDirection = m_lastDirection;
    m_bytes.clear();
    m_base = 0;
    m_pos = 0;
    m_toBlockEnd = false;
}

void FrameList::endBlock()
{
    if (!m_inBlock)
        return;
    // Setting the flag first lets scanBlock take the last positions, which were held back until
    // now.
    m_blockEnded = true;
    scanBlock();
    m_inBlock = false;
    m_bytes.clear();
}

void FrameList::scanBlock()
{
    const qint64 end = m_base + m_bytes.size();
    // MeasureFrame takes the end of the view for the end of the block, so while more rows may come
    // a position waits until kMaxFrame + 1 bytes are there from it on. Scanned sooner, a frame
    // still arriving could be judged damaged or unknown.
    while (m_pos < end && !m_toBlockEnd && (m_blockEnded || m_pos + kMaxFrame + 1 <= end))
        m_pos = frameAt(m_pos);
    if (m_toBlockEnd) {
        m_pos = end;
        m_base = end;
        m_bytes.clear();
    } else if (m_pos - m_base >= 1 << 20) {
        // The bytes before the position are scanned.
        m_bytes.remove(0, m_pos - m_base);
        // The base moves by the number of bytes removed, so block offsets keep their meaning.
        // Cutting waits until 1 MiB has been scanned instead of following each row.
        m_base = m_pos;
    }
}

qint64 FrameList::frameAt(qint64 at)
{
    const QByteArrayView view = QByteArrayView(m_bytes).sliced(at - m_base);
    const qint64 end = m_base + m_bytes.size();
    for (const qint32 i : m_byStartByte[quint8(view[0])]) {
        const ProtocolDefinition& p = m_table[i];
        const qsizetype s = p.Sender - 1;
        const qsizetype r = p.Receiver - 1;
        if (s >= view.size() || r >= view.size())
            continue; // the block ends within the header
        const auto pair =
            m_pairIndex[size_t(i)].constFind(quint16(quint8(view[s]) << 8 | quint8(view[r])));
        if (pair == m_pairIndex[size_t(i)].cend())
            continue;
        ListedFrame frame;
        // With 40 bytes a row, offset 85 lies in the block's row 2, column 5, both counted from 0.
        frame.row = m_blockRow + at / kBytesPerRow;
        frame.column = quint8(at % kBytesPerRow);
        frame.timeMs = m_blockTime;
        frame.direction = m_blockDirection;
        frame.protocol = i;
        frame.pair = *pair / 2;
        frame.reversed = *pair % 2 == 1;
        const FrameExtent extent = p.ExtendedInfo ? MeasureFrame(p, view) : FrameExtent{};
        frame.check = extent.check;
        frame.length = qint32(extent.length);
        add(frame);
        if (extent.toBlockEnd) {
            m_toBlockEnd = !m_blockEnded; // how far is told when the block ends
            return end;
        }
        // An untold length steps over the header alone. A frame may claim more than its ended
        // block has, so the step stops at end: 20 bytes from offset 10 in a block of 25 give 25.
        return std::min(end, at + (extent.length > 0 ? extent.length : p.headerLength()));
    }
    return at + 1;
}

void FrameList::add(ListedFrame frame)
{
    if (!m_frames.empty() && m_lastFrameBlock != m_blockRow) {
        ListedFrame& before = m_frames.back();
        const StationPair& q = m_table[frame.protocol].pairs[frame.pair];
        const bool samePair = before.protocol == frame.protocol && before.pair == frame.pair;
        // With equal addresses reversed is set for both frames, so the data direction decides,
        // provided both are known.
        const bool answers = q.first != q.second ? before.reversed != frame.reversed
                                                 : before.direction != 0 && frame.direction != 0 &&
                                                       before.direction != frame.direction;
        // Without the last test, the sequence request, reply, request would count the second
        // request as an answer to the reply.
        if (samePair && answers && !before.answer) {
            frame.answer = true;
            // Adding a day bridges midnight: from 23:59:59.900 to 00:00:00.100 is (100 - 86399900
            // + 86400000) % 86400000 = 200 ms. This changes a frame already in the list.
            if (before.timeMs >= 0 && frame.timeMs >= 0)
                before.replyMs = (frame.timeMs - before.timeMs + kDayMs) % kDayMs;
        }
    }
    m_lastFrameBlock = m_blockRow;
    if (frame.check == FrameCheckResult::Damaged)
        ++m_errors;
    m_frames.push_back(frame);
}

QString FrameList::protocolName(const ListedFrame& frame) const
{
    return m_table[frame.protocol].name;
}

QString FrameList::senderName(const ListedFrame& frame) const
{
    const StationPair& q = m_table[frame.protocol].pairs[frame.pair];
    return frame.reversed ? q.secondName : q.firstName;
}

QString FrameList::receiverName(const ListedFrame& frame) const
{
    const StationPair& q = m_table[frame.protocol].pairs[frame.pair];
    return frame.reversed ? q.firstName : q.secondName;
}

QString FrameList::checkText(FrameCheckResult check)
{
    switch (check) {
    case FrameCheckResult::Ok:
        return QStringLiteral("OK");
    case FrameCheckResult::Damaged:
        return QStringLiteral("Chyba");
    case FrameCheckResult::Unknown:
        break;
    }
    return QStringLiteral("Neznámé");
}

QString FrameList::timeText(qint32 ms)
{
    if (ms < 0)
        return {};
    const int parts[] = {ms / 3600000, ms / 60000 % 60, ms / 1000 % 60};
    QString text(12, u'0');
    for (int i = 0; i < 3; ++i) {
        text[3 * i] = QChar(u'0' + parts[i] / 10);
        text[3 * i + 1] = QChar(u'0' + parts[i] % 10);
        text[3 * i + 2] = i < 2 ? u':' : u'.';
    }
    text[9] = QChar(u'0' + ms % 1000 / 100);
    text[10] = QChar(u'0' + ms % 100 / 10);
    text[11] = QChar(u'0' + ms % 10);
    return text;
}

QByteArray FrameList::frameBytes(qsizetype index) const
{
    const ListedFrame& f = m_frames[size_t(index)];
    const qint64 length = f.length > 0 ? f.length : m_table[f.protocol].headerLength();
    // A frame of 5 bytes from column 38 needs (38 + 5 - 1) / 40 + 1 = 2 rows; the rows left in the
    // source limit that.
    const qint64 rows =
        std::min<qint64>((f.column + length - 1) / kBytesPerRow + 1, m_rows.rowCount() - f.row);
    std::vector<CaptureRecord> records(size_t(std::max<qint64>(rows, 0)));
    m_rows.read(f.row, records.data(), qint64(records.size()));
    QByteArray bytes;
    for (size_t r = 0; r < records.size() && bytes.size() < length; ++r) {
        const ByteCells cells = StoreChunks::cells(records[r]);
        for (int c = r == 0 ? f.column : 0; c < kBytesPerRow && bytes.size() < length; ++c) {
            // An empty cell ends the block, so a frame cut short there gives fewer bytes than its
            // length.
            if (cells[size_t(c)] < 0)
                return bytes;
            bytes.append(char(cells[size_t(c)]));
        }
    }
    return bytes;
}

QString FrameList::content(qsizetype index) const
{
    const auto modbus = [this](qsizetype i) {
        const ListedFrame& f = m_frames[size_t(i)];
        return m_table[f.protocol].Decode == FrameDecoder::ModbusRtu &&
               f.check == FrameCheckResult::Ok;
    };
    if (!modbus(index))
        return {};
    std::optional<Proto::ModbusRequest> request;
    // A preceding frame that is not an OK ModbusRtu frame, or does not decode, leaves request
    // empty, and the frame is read alone.
    if (index > 0 && modbus(index - 1)) {
        if (const auto before = Proto::DecodeModbusRtu(frameBytes(index - 1)))
            request = before->request();
    }
    const auto frame = Proto::DecodeModbusRtu(frameBytes(index), request);
    return frame ? frame->text : QString();
}

QString FrameList::csvHeader()
{
    // The names follow the order of Field, because csvLine runs through that enum; a new field
    // needs its place in both and in fieldText.
    return QStringLiteral("time;dir;row;column;length;protocol;sender;receiver;check;reply_ms");
}

QString FrameList::fieldText(const ListedFrame& frame, int field) const
{
    switch (field) {
    case TimeField:
        return timeText(frame.timeMs);
    case DirectionField:
        return frame.direction ? QString(QLatin1Char(frame.direction)) : QString();
    case RowField:
        return QString::number(frame.row);
    case ColumnField:
        return QString::number(frame.column);
    case LengthField:
        return frame.length >= 0 ? QString::number(frame.length) : QString();
    case ProtocolField:
        return protocolName(frame);
    case SenderField:
        return senderName(frame);
    case ReceiverField:
        return receiverName(frame);
    case CheckField:
        return checkText(frame.check);
    case ReplyField:
        return frame.replyMs >= 0 ? QString::number(frame.replyMs) : QString();
    default:
        return {};
    }
}

QString FrameList::csvLine(const ListedFrame& frame) const
{
    QString line;
    line.reserve(96);
    // The test for names below relies on ProtocolField, SenderField and ReceiverField standing
    // next to each other in Field.
    for (int field = 0; field < FieldCount; ++field) {
        if (field > 0)
            line += u';';
        // Only the names may hold a separator or a quote.
        const bool name = field >= ProtocolField && field <= ReceiverField;
        line += name ? csvField(fieldText(frame, field)) : fieldText(frame, field);
    }
    return line;
}

} // namespace Analysis
