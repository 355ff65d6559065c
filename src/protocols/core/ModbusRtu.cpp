/*
 * Decodes one Modbus RTU frame into its fields and a one-line Czech text. DecodeModbusRtu takes
 * off the slave address, the function code and the two CRC bytes and passes the data between them
 * to a helper chosen by the function code. The helper fills role, addresses, counts and values, or
 * clears valid. The bytes do not say whether a frame is a request or a reply, so the helpers go by
 * the length and byte count and turn to the earlier request where these do not settle it. The text
 * comes last, because it is put together from what the helpers have set.
 */
#include "protocols/core/ModbusRtu.h"

// Qt
#include <QStringList>

namespace Proto {

namespace {

// The codes whose data DecodeModbusRtu takes apart; other codes are shown by number and, if known,
// name. The enum is unscoped so that its values compare directly with the quint8 from the frame.
enum Function : quint8
{
    ReadCoils = 0x01,
    ReadDiscreteInputs = 0x02,
    ReadHoldingRegisters = 0x03,
    ReadInputRegisters = 0x04,
    WriteSingleCoil = 0x05,
    WriteSingleRegister = 0x06,
    WriteMultipleCoils = 0x0F,
    WriteMultipleRegisters = 0x10,
    ReadWriteMultipleRegisters = 0x17,
    EncapsulatedInterface = 0x2B
};

constexpr quint8 kReadDeviceIdentification = 0x0E;

// "0x0F", "0xFF00".
QString hexText(quint16 value, int digits)
{
    // toUpper covers only the digits, so the prefix keeps its small x: 255 in two digits gives
    // 0xFF.
    return QStringLiteral("0x") +
           QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

// A code in the usual Modbus notation: decimal, and hex when that differs.
QString codeText(quint8 code)
{
    const QString decimal = QStringLiteral("%1").arg(code, 2, 10, QLatin1Char('0'));
    // 3 gives "03" and 16 gives "16 (0x10)"; below 10 both notations have the same digit.
    return code < 10 ? decimal : decimal + QStringLiteral(" (") + hexText(code, 2) + u')';
}

QString functionText(quint8 code)
{
    const QString name = ModbusFunctionName(code);
    return name.isEmpty() ? codeText(code) : codeText(code) + u' ' + name;
}

quint16 word(QByteArrayView d, qsizetype at)
{
    // The high byte comes first: 01 02 gives 258. The casts to quint8 are needed because char may
    // be signed, and a byte such as 0xFF would then spread its sign over the other half. The
    // caller makes sure that at + 1 is still inside d.
    return quint16(quint8(d[at]) << 8 | quint8(d[at + 1]));
}

// Registers: big-endian words.
QList<quint16> registers(QByteArrayView d)
{
    QList<quint16> out;
    // The test on i + 1 leaves out an odd last byte, so word never reads past the end.
    for (qsizetype i = 0; i + 1 < d.size(); i += 2)
        out.append(word(d, i));
    return out;
}

// Coils: the first coil in the lowest bit of the first byte; at most `count` of them.
QList<quint16> coils(QByteArrayView d, qsizetype count)
{
    QList<quint16> out;
    // Stops at the end of the data even when count asks for more. The byte 0x05 with a count of 3
    // gives 1, 0, 1.
    for (qsizetype i = 0; i < d.size() * 8 && i < count; ++i)
        out.append(quint16((quint8(d[i / 8]) >> (i % 8)) & 1));
    return out;
}

bool coilFunction(quint8 f)
{
    return f == ReadCoils || f == ReadDiscreteInputs || f == WriteMultipleCoils ||
           f == WriteSingleCoil;
}

// The part after the function and role: "adresa 1, počet 2, hodnoty 10 258".
QString fieldsText(const ModbusFrame& m)
{
    QStringList parts;
    const bool coil = coilFunction(m.function);
    if (m.function == ReadWriteMultipleRegisters) {
        // readWriteMultiple sets count whenever it sets start, and writeCount together with
        // writeStart, so the dereferences hold. A reply read without its request has a count but
        // no start, hence the second branch.
        if (m.start)
            parts << QStringLiteral("čtení adresa %1, počet %2").arg(*m.start).arg(*m.count);
        else if (m.count)
            parts << QStringLiteral("počet %1").arg(*m.count);
        if (m.writeStart)
            parts << QStringLiteral("zápis adresa %1, počet %2")
                         .arg(*m.writeStart)
                         .arg(*m.writeCount);
    } else {
        if (m.start)
            parts << QStringLiteral("adresa %1").arg(*m.start);
        if (m.count)
            parts << QStringLiteral("počet %1").arg(*m.count);
    }
    if (m.function == WriteSingleCoil && m.values.size() == 1) {
        // A single coil is written as a whole word, 0xFF00 for on and 0 for off; a different word
        // is shown in hex rather than taken for either.
        const quint16 v = m.values[0];
        parts << QStringLiteral("hodnota ") + (v == 0xFF00 ? QStringLiteral("ON")
                                               : v == 0    ? QStringLiteral("OFF")
                                                           : hexText(v, 4));
    } else if (m.function == WriteSingleRegister && m.values.size() == 1) {
        parts << QStringLiteral("hodnota %1").arg(m.values[0]);
    } else if (!m.values.isEmpty()) {
        QString values;
        for (const quint16 v : m.values) {
            // Coils run together, as in 101, while registers need the space to stay apart, as in
            // 10 258.
            if (!coil && !values.isEmpty())
                values += u' ';
            values += QString::number(v);
        }
        parts << QStringLiteral("hodnoty ") + values;
    }
    return parts.join(QStringLiteral(", "));
}

// Functions 01 to 04: a request of start and count, or a reply of a byte count and the data.
void readFunction(ModbusFrame& m, QByteArrayView d, bool answers,
                  const std::optional<ModbusRequest>& request)
{
    const bool coil = m.function == ReadCoils || m.function == ReadDiscreteInputs;
    // A request is two words, start and count. For coils a reply can be just as long: a byte count
    // of 3 and three data bytes. For registers that byte count would be odd, which asReply
    // refuses.
    const bool asRequest = d.size() == 4;
    const qsizetype bytes = d.isEmpty() ? -1 : quint8(d[0]);
    const bool asReply = bytes == d.size() - 1 && (coil || bytes % 2 == 0);
    // A frame that fits both forms is a reply only when it answers the given request; one that
    // fits just the reply form needs no request.
    if (asReply && (answers || !asRequest)) {
        m.role = ModbusRole::Reply;
        const QByteArrayView data = d.sliced(1);
        if (coil) {
            // Coil data is filled up to whole bytes. With the request known its count cuts off the
            // filling: 10 coils arrive in 2 bytes and give 10 values. Without it all 16 bits are
            // listed.
            const qsizetype count =
                answers ? qMin<qsizetype>(request->count, data.size() * 8) : data.size() * 8;
            m.values = coils(data, count);
        } else {
            m.values = registers(data);
        }
        // The number of values read, not the byte count from the frame: four register bytes give
        // 2.
        m.count = quint16(m.values.size());
        if (answers)
            m.start = request->start;
    } else if (asRequest) {
        m.start = word(d, 0);
        m.count = word(d, 2);
    } else {
        m.valid = false;
    }
}

// Functions 15 and 16: a request of start, count, byte count and values; a reply of start and
// count.
void writeMultiple(ModbusFrame& m, QByteArrayView d)
{
    // The two forms cannot be mixed up, since a request has a byte count after start and count and
    // so is at least five bytes long. That is why no earlier request is needed here.
    if (d.size() == 4) {
        m.role = ModbusRole::Reply;
        m.start = word(d, 0);
        m.count = word(d, 2);
    } else if (d.size() >= 5 && quint8(d[4]) == d.size() - 5) {
        m.start = word(d, 0);
        m.count = word(d, 2);
        const QByteArrayView data = d.sliced(5);
        // The count from the frame drops the unused bits of the last coil byte; registers are
        // taken as far as the data goes.
        m.values = m.function == WriteMultipleCoils ? coils(data, *m.count) : registers(data);
    } else {
        m.valid = false;
    }
}

// Function 23: a request of the read and written ranges and the values; a reply of the read
// values.
void readWriteMultiple(ModbusFrame& m, QByteArrayView d, bool answers,
                       const std::optional<ModbusRequest>& request)
{
    // Eight bytes of ranges come first, then the byte count at index 8, then the values to write.
    const bool asRequest = d.size() >= 9 && quint8(d[8]) == d.size() - 9;
    // One byte count and whole registers always make an odd length. Both forms can still fit: 11
    // bytes with 10 at index 0 and 2 at index 8 pass both tests, and then answers decides.
    const bool asReply = !d.isEmpty() && quint8(d[0]) == d.size() - 1 && d.size() % 2 == 1;
    if (asReply && (answers || !asRequest)) {
        m.role = ModbusRole::Reply;
        m.values = registers(d.sliced(1));
        m.count = quint16(m.values.size());
        if (answers)
            m.start = request->start;
    } else if (asRequest) {
        m.start = word(d, 0);
        m.count = word(d, 2);
        m.writeStart = word(d, 4);
        m.writeCount = word(d, 6);
        m.values = registers(d.sliced(9));
    } else {
        m.valid = false;
    }
}

// Function 43 with MEI type 14, Read Device Identification: the request's code and object, the
// reply's objects.
QString deviceIdentification(ModbusFrame& m, QByteArrayView d)
{
    // A request is the MEI type, the code and the object number; role keeps its default, Request.
    if (d.size() == 3)
        return QStringLiteral("dotaz: kód %1, objekt %2").arg(quint8(d[1])).arg(quint8(d[2]));
    if (d.size() < 6) {
        m.valid = false;
        return {};
    }
    m.role = ModbusRole::Reply;
    QStringList objects;
    // Objects start after six leading bytes, the last of which is their number. Each is an
    // identifier, a length and that many characters, so the next one begins 2 + length further on.
    qsizetype at = 6;
    for (int i = 0; i < quint8(d[5]) && at + 2 <= d.size(); ++i) {
        const qsizetype length = quint8(d[at + 1]);
        // An object reaching past the data ends the walk and makes the frame invalid; the objects
        // read before it stay in the text.
        if (at + 2 + length > d.size()) {
            m.valid = false;
            break;
        }
        objects << QStringLiteral("%1 = \"%2\"")
                       .arg(quint8(d[at]))
                       .arg(QString::fromLatin1(d.sliced(at + 2, length)));
        at += 2 + length;
    }
    return QStringLiteral("odpověď: úroveň %1, objekty: %2")
        .arg(hexText(quint8(d[2]), 2), objects.join(QStringLiteral(", ")));
}

} // namespace

std::optional<ModbusRequest> ModbusFrame::request() const
{
    if (role != ModbusRole::Request || exception || !valid)
        return std::nullopt;
    // A single write sets no count, and functions that are not taken apart set neither number, so
    // both fall back to 0. Invalid frames are held back above, so their numbers never shape the
    // reading of a later reply.
    return ModbusRequest{slave, function, start.value_or(0), count.value_or(0)};
}

// An empty result makes functionText show the code alone. Exception frames come here with bit 7
// already removed.
QString ModbusFunctionName(quint8 function)
{
    switch (function) {
    case 0x01:
        return QStringLiteral("Read Coils");
    case 0x02:
        return QStringLiteral("Read Discrete Inputs");
    case 0x03:
        return QStringLiteral("Read Holding Registers");
    case 0x04:
        return QStringLiteral("Read Input Registers");
    case 0x05:
        return QStringLiteral("Write Single Coil");
    case 0x06:
        return QStringLiteral("Write Single Register");
    case 0x07:
        return QStringLiteral("Read Exception Status");
    case 0x08:
        return QStringLiteral("Diagnostics");
    case 0x0B:
        return QStringLiteral("Get Comm Event Counter");
    case 0x0C:
        return QStringLiteral("Get Comm Event Log");
    case 0x0F:
        return QStringLiteral("Write Multiple Coils");
    case 0x10:
        return QStringLiteral("Write Multiple Registers");
    case 0x11:
        return QStringLiteral("Report Server ID");
    case 0x14:
        return QStringLiteral("Read File Record");
    case 0x15:
        return QStringLiteral("Write File Record");
    case 0x16:
        return QStringLiteral("Mask Write Register");
    case 0x17:
        return QStringLiteral("Read/Write Multiple Registers");
    case 0x18:
        return QStringLiteral("Read FIFO Queue");
    case 0x2B:
        return QStringLiteral("Encapsulated Interface Transport");
    default:
        return {};
    }
}

QString ModbusExceptionName(quint8 code)
{
    switch (code) {
    case 0x01:
        return QStringLiteral("Illegal Function");
    case 0x02:
        return QStringLiteral("Illegal Data Address");
    case 0x03:
        return QStringLiteral("Illegal Data Value");
    case 0x04:
        return QStringLiteral("Server Device Failure");
    case 0x05:
        return QStringLiteral("Acknowledge");
    case 0x06:
        return QStringLiteral("Server Device Busy");
    case 0x08:
        return QStringLiteral("Memory Parity Error");
    case 0x0A:
        return QStringLiteral("Gateway Path Unavailable");
    case 0x0B:
        return QStringLiteral("Gateway Target Device Failed to Respond");
    default:
        return {};
    }
}

std::optional<ModbusFrame> DecodeModbusRtu(QByteArrayView frame,
                                           const std::optional<ModbusRequest>& request)
{
    // Address, function and CRC take four bytes; with fewer, the length of the slice below would
    // be negative.
    if (frame.size() < 4)
        return std::nullopt;
    ModbusFrame m;
    m.slave = quint8(frame[0]);
    m.function = quint8(frame[1]);
    const QByteArrayView d = frame.sliced(2, frame.size() - 4);
    // Bit 7 marks an exception reply, and the other bits name the refused function. 0x83 with the
    // data byte 02 reads "131 (0x83) exception: 03 Read Holding Registers, 02 Illegal Data
    // Address". This must come before the switch, which knows only the plain codes.
    if (m.function >= 0x80) {
        m.role = ModbusRole::Reply;
        QString text = codeText(m.function) + QStringLiteral(" exception: ") +
                       functionText(quint8(m.function & 0x7F));
        if (d.size() == 1) {
            m.exception = quint8(d[0]);
            const QString name = ModbusExceptionName(*m.exception);
            text += QStringLiteral(", ") + codeText(*m.exception) +
                    (name.isEmpty() ? QString() : u' ' + name);
        } else {
            m.valid = false;
        }
        m.text = text;
        return m;
    }
    // The request a reply answers: the frame before, to the same slave and function.
    const bool answers = request && request->slave == m.slave && request->function == m.function;
    QString detail;
    switch (m.function) {
    case ReadCoils:
    case ReadDiscreteInputs:
    case ReadHoldingRegisters:
    case ReadInputRegisters:
        readFunction(m, d, answers, request);
        break;
    case WriteSingleCoil:
    case WriteSingleRegister:
        // The reply repeats the request.
        if (d.size() == 4) {
            // The same bytes serve both ways, so without a matching request the frame counts as a
            // request.
            m.role = answers ? ModbusRole::Reply : ModbusRole::Request;
            m.start = word(d, 0);
            m.values = {word(d, 2)};
        } else {
            m.valid = false;
        }
        break;
    case WriteMultipleCoils:
    case WriteMultipleRegisters:
        writeMultiple(m, d);
        break;
    case ReadWriteMultipleRegisters:
        readWriteMultiple(m, d, answers, request);
        break;
    case EncapsulatedInterface:
        if (!d.isEmpty() && quint8(d[0]) == kReadDeviceIdentification)
            detail =
                QStringLiteral("MEI 14 Read Device Identification, ") + deviceIdentification(m, d);
        else if (!d.isEmpty())
            detail = QStringLiteral("MEI %1").arg(quint8(d[0]));
        break;
    default:
        break;
    }
    QString text = functionText(m.function);
    // Detail goes first, so a device identification shows what could be read even when the frame
    // is invalid. A function that set no fields and is valid ends up as its code and name only.
    if (!detail.isEmpty()) {
        text += QStringLiteral(", ") + detail;
    } else if (!m.valid) {
        text += QStringLiteral(", neplatná data");
    } else if (m.start || m.count || !m.values.isEmpty()) {
        text += (m.role == ModbusRole::Request ? QStringLiteral(", dotaz: ")
                                               : QStringLiteral(", odpověď: ")) +
                fieldsText(m);
    }
    m.text = text;
    return m;
}

} // namespace Proto
