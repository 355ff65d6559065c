#pragma once

// Qt
#include <QList>
#include <QString>
#include <QStringList>
// std
#include <optional>

class QIODevice;
struct ViewRow;

// Two stations of a protocol; the first is the one at the Sender position when the frame goes
// from the first station to the second.
struct StationPair
{
    quint8 first = 0;
    quint8 second = 0;
    QString firstName;
    QString secondName;

    // The pair list's item: first name + ", " + second name.
    [[nodiscard]] QString itemText() const { return firstName + QStringLiteral(", ") + secondName; }
};

// What a protocol's frames are decoded as beyond their header (key "Decode").
enum class FrameDecoder
{
    None,
    ModbusRtu // "ModbusRTU"
};

// One section of AddrPair.def. Positions count from 1, the start byte being position 1.
struct ProtocolDefinition
{
    QString name;
    quint8 Sender = 1;
    quint8 Receiver = 1;
    quint8 StartByte = 0;
    bool ExtendedInfo = false;
    QString LenghtType = QStringLiteral("Word_HL");
    qint32 LenghtPos = 4;
    QString CRCType = QStringLiteral("Word_HL");
    qint32 CRCStart = 1;
    FrameDecoder Decode = FrameDecoder::None;
    QList<StationPair> pairs;

    // Bytes of a frame header: max(Sender, Receiver).
    [[nodiscard]] int headerLength() const { return qMax(Sender, Receiver); }
};

// The protocols of AddrPair.def in file order; built once at start.
using ProtocolTable = QList<ProtocolDefinition>;

namespace Analysis {

// Section and station names are cut to this many characters.
constexpr qsizetype kMaxNameLength = 64;

// Reads the protocol definitions. A missing file gives an empty table. A section whose
// "Sender" or "Receiver" is outside 1 to 255, whose "StartByte" is not hex text, or whose name
// (as cut) repeats an earlier section's is left out; so is a pair whose hex key does not give
// exactly two bytes, whose character key is shorter than two characters, or whose value names
// fewer than two stations. Lines end with CR, LF or CR LF. The file is read line by line: the
// memory used is that of the table, whatever the file holds. Names longer than kMaxNameLength
// are cut, with one entry in the log.
[[nodiscard]] ProtocolTable LoadProtocolTable(const QString& path);
// The same from an open device that can seek; fileName names it in the log.
[[nodiscard]] ProtocolTable LoadProtocolTable(QIODevice& in, const QString& fileName);

// Comma text: items separated by commas; an item may be in double quotes (a doubled quote
// inside stands for one); outside quotes a blank or control character also ends an item.
// With maxItems >= 0 at most that many items are read.
[[nodiscard]] QStringList SplitCommaText(const QString& text, qsizetype maxItems = -1);

// The integer rules of AddrPair.def: decimal or "$" followed by hex digits; anything else
// gives the default.
[[nodiscard]] qint64 DefinitionInteger(const QString& value, qint64 defaultValue);

struct FrameAtCursor
{
    const ProtocolDefinition* protocol = nullptr; // points into the table
    QString sender;
    QString receiver;
};

// The frame whose start byte is the byte in `column` of the view row; the address bytes are
// read from the same row only.
[[nodiscard]] std::optional<FrameAtCursor> DecodeAtCursor(const ProtocolTable& table,
                                                          const ViewRow& row, int column);

// Hex text for FindHexPattern: the start byte, "??" up to max(Sender, Receiver) bytes, the
// sender address at Sender, then the receiver address at Receiver. reversed swaps the two
// addresses (replies).
[[nodiscard]] QString FrameHeaderPattern(const ProtocolDefinition& protocol,
                                         const StationPair& pair, bool reversed);
// The same for the pair at pairIndex of the protocol at protocolIndex (the indices of the two
// lists, which hold the table in its order); empty when either index is out of range. Pairs are
// told apart by their place, so two pairs of the same names give their own patterns.
[[nodiscard]] QString FrameHeaderPattern(const ProtocolTable& table, qsizetype protocolIndex,
                                         qsizetype pairIndex, bool reversed);

} // namespace Analysis
