#pragma once

#include "analysis/core/FrameCheck.h"
#include "analysis/core/ProtocolTable.h"
#include "capture/core/CaptureRow.h"

// Qt
#include <QHash>
#include <QString>
// std
#include <array>
#include <optional>
#include <vector>

class CaptureStore;
class QFile;

// Stored rows to read from: the capture store, or a data file read where it lies.
class RowSource
{
public:
    virtual ~RowSource() = default;
    [[nodiscard]] virtual qint64 rowCount() const = 0;
    // Throws IoError.
    virtual void read(qint64 first, CaptureRecord* records, qint64 count) const = 0;
};

class StoreRows : public RowSource
{
public:
    explicit StoreRows(const CaptureStore& store) : m_store(store) {}
    [[nodiscard]] qint64 rowCount() const override;
    void read(qint64 first, CaptureRecord* records, qint64 count) const override;

private:
    const CaptureStore& m_store;
};

// The whole records of an open data file (a shorter rest is left out).
class FileRows : public RowSource
{
public:
    explicit FileRows(QFile& file) : m_file(file) {}
    [[nodiscard]] qint64 rowCount() const override;
    void read(qint64 first, CaptureRecord* records, qint64 count) const override;

private:
    QFile& m_file;
};

// One frame of the list: 32 bytes, so that a capture of millions of frames lists in little
// memory; the texts come from the table.
struct ListedFrame
{
    qint64 row = 0;      // stored row of the first byte
    qint32 length = -1;  // bytes from the start byte to the checksum's last; -1: not told
    qint32 timeMs = -1;  // the block's stamp in ms of the day; -1: unknown
    qint32 replyMs = -1; // to the frame that answers it; -1: none or unknown
    qint32 protocol = 0; // index into the table
    qint32 pair = 0;     // index into the protocol's pairs
    char direction = 0;  // 'R', 'S'; 0: unknown
    FrameCheckResult check = FrameCheckResult::Unknown;
    quint8 column : 6 = 0;     // of the first byte in its row, 0..39
    bool reversed : 1 = false; // the pair's second station sends
    bool answer : 1 = false;   // it answers the frame before it
};
static_assert(sizeof(ListedFrame) == 32);

// Which frames the list shows.
struct FrameFilter
{
    qint32 protocol = -1; // -1: all
    qint32 pair = -1;     // of that protocol; -1: all
    std::optional<FrameCheckResult> check;

    [[nodiscard]] bool accepts(const ListedFrame& frame) const;
};

namespace Analysis {

// Every frame of the capture that the protocol definitions describe. Each block is scanned from
// its start: a frame starts where a protocol's start byte and a station pair's addresses (in
// either direction, across rows) match, the first protocol in the file's order winning; the
// frame check tells its length and the scan goes on after the frame (after its header when the
// length is not told, at the block's end for a frame without a length field and no matching
// checksum); bytes that begin no frame are passed over. A frame answered by the next frame of
// the list, of the same pair in the other direction (or, when both addresses are the same, of
// the other data direction) in a later block, gets the time between the two blocks' stamps; an
// answer is not itself answered, so requests and replies pair up from the capture's start.
//
// The capture is read in steps (scan), so that a window can show progress and stay responsive;
// memory is 32 bytes a frame and the bytes of one frame's reach.
class FrameList
{
public:
    static constexpr qint64 kChunkRows = 4096;

    // The table and the rows must outlive the list.
    FrameList(const ProtocolTable& table, const RowSource& rows);

    // Reads about `rows` more stored rows (whole chunks); true when the capture is listed.
    bool scan(qint64 rows);
    void scanAll();
    [[nodiscard]] bool finished() const { return m_finished; }
    [[nodiscard]] qint64 rowsScanned() const { return m_next; }
    [[nodiscard]] qint64 rowCount() const { return m_rowCount; }

    [[nodiscard]] const std::vector<ListedFrame>& frames() const { return m_frames; }
    [[nodiscard]] qint64 errors() const { return m_errors; }
    [[nodiscard]] const ProtocolTable& table() const { return m_table; }

    [[nodiscard]] QString protocolName(const ListedFrame& frame) const;
    [[nodiscard]] QString senderName(const ListedFrame& frame) const;
    [[nodiscard]] QString receiverName(const ListedFrame& frame) const;
    // "OK", "Chyba", "Neznámé".
    [[nodiscard]] static QString checkText(FrameCheckResult check);
    // hh:mm:ss.mmm; empty when unknown.
    [[nodiscard]] static QString timeText(qint32 ms);

    // The bytes of the frame at `index` read from the rows (the header's when the length is not
    // told). Throws IoError.
    [[nodiscard]] QByteArray frameBytes(qsizetype index) const;
    // What the protocol's decoder reads in the frame (Decode=ModbusRTU), the frame before it
    // taken as the request a reply answers; empty without a decoder and for a frame whose check
    // is not OK. Reads the rows.
    [[nodiscard]] QString content(qsizetype index) const;

    // The fields of a frame's line, in the order of csvHeader.
    enum Field
    {
        TimeField,
        DirectionField,
        RowField,
        ColumnField,
        LengthField,
        ProtocolField,
        SenderField,
        ReceiverField,
        CheckField,
        ReplyField,
        FieldCount
    };
    // The text of a field of the frame, unquoted; empty where it is unknown.
    [[nodiscard]] QString fieldText(const ListedFrame& frame, int field) const;

    // The list as `SerScope --frames` prints it: a header line, then one line per frame.
    [[nodiscard]] static QString csvHeader();
    [[nodiscard]] QString csvLine(const ListedFrame& frame) const;

private:
    void readChunk(qint64 rows);
    void row(const CaptureRecord& record);
    void beginBlock(const CaptureRecord& record);
    void endBlock();
    // Scans the block's positions that have the bytes of a whole frame at hand (all of them
    // once the block has ended).
    void scanBlock();
    // The position after the frame at `at`, or at + 1 when none starts there.
    qint64 frameAt(qint64 at);
    void add(ListedFrame frame);

    const ProtocolTable& m_table;
    const RowSource& m_rows;
    qint64 m_rowCount = 0;
    qint64 m_next = 0; // the next stored row to read
    bool m_finished = false;
    std::vector<CaptureRecord> m_chunk;
    std::array<std::vector<qint32>, 256> m_byStartByte;
    // Per protocol: (address at Sender << 8 | address at Receiver) -> 2 * pair + reversed.
    std::vector<QHash<quint16, qint32>> m_pairIndex;

    // The block being scanned: its bytes from block offset m_base on.
    bool m_inBlock = false;
    bool m_blockEnded = false;
    qint64 m_blockRow = 0;
    qint32 m_blockTime = -1;
    char m_blockDirection = 0;
    QByteArray m_bytes;
    qint64 m_base = 0;
    qint64 m_pos = 0;          // next block offset to scan
    bool m_toBlockEnd = false; // the rest of the block belongs to the last frame

    std::vector<ListedFrame> m_frames;
    qint64 m_lastFrameBlock = -1; // the block row of the last frame
    qint64 m_errors = 0;
    // The last head row's stamp and direction, for rows that continue no block.
    qint32 m_lastTime = -1;
    char m_lastDirection = 0;
};

} // namespace Analysis
