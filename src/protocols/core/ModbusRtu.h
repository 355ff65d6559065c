#pragma once

// Qt
#include <QByteArrayView>
#include <QList>
#include <QString>
// std
#include <optional>

// Modbus RTU frames read back as a Modbus user reads them: the function and, for the register
// and coil functions, the addresses, counts and values (the PDU of the Modbus application
// protocol; addresses as the frame carries them, counted from 0).
namespace Proto {

enum class ModbusRole
{
    Request,
    Reply
};

// What a reply needs of the request it answers.
struct ModbusRequest
{
    quint8 slave = 0;
    quint8 function = 0;
    quint16 start = 0;
    quint16 count = 0;
};

struct ModbusFrame
{
    quint8 slave = 0;
    quint8 function = 0;             // as sent, with bit 7 for an exception
    std::optional<quint8> exception; // the exception code of a function >= 0x80
    ModbusRole role = ModbusRole::Request;
    bool valid = true;                 // the data fit the function's request or reply
    std::optional<quint16> start;      // first register or coil (the read part of function 23)
    std::optional<quint16> count;      // registers or coils
    std::optional<quint16> writeStart; // function 23: the written part
    std::optional<quint16> writeCount;
    QList<quint16> values; // registers, or coils as 0 and 1
    QString text;          // all of it in one line

    // The request a following reply is read against; none for a reply.
    [[nodiscard]] std::optional<ModbusRequest> request() const;
};

// frame: from the slave address to the CRC, which is not checked here (the frame check does).
// request: the request the frame may answer, when the frame before it was one; it tells a reply
// from a request where both forms fit and gives a reply its start address and coil count.
// Nothing for fewer than four bytes.
[[nodiscard]] std::optional<ModbusFrame>
DecodeModbusRtu(QByteArrayView frame, const std::optional<ModbusRequest>& request = {});

// "Read Holding Registers" for 3; empty for a code without a public function.
[[nodiscard]] QString ModbusFunctionName(quint8 function);
// "Illegal Data Address" for 2; empty for an unknown code.
[[nodiscard]] QString ModbusExceptionName(quint8 code);

} // namespace Proto
