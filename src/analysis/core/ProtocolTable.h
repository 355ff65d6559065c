#pragma once

// Qt
#include <QList>
#include <QString>
#include <QStringList>
// std
#include <optional>

class IniFile;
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
    QList<StationPair> pairs;

    // Bytes of a frame header: max(Sender, Receiver).
    [[nodiscard]] int headerLength() const { return qMax(Sender, Receiver); }
};

// The protocols of AddrPair.def in file order; built once at start.
using ProtocolTable = QList<ProtocolDefinition>;

namespace Analysis {

// Reads the protocol definitions. A missing file gives an empty table. A section whose
// "Sender" or "Receiver" is outside 1 to 255, whose "StartByte" is not hex text, or whose name
// repeats an earlier section's is left out; so is a pair whose key does not give two bytes or
// whose value names fewer than two stations.
[[nodiscard]] ProtocolTable LoadProtocolTable(const QString& path);
[[nodiscard]] ProtocolTable LoadProtocolTable(const IniFile& file);

// Comma text: items separated by commas; an item may be in double quotes (a doubled quote
// inside stands for one); outside quotes a blank or control character also ends an item.
[[nodiscard]] QStringList SplitCommaText(const QString& text);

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

} // namespace Analysis
