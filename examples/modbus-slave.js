// A Modbus RTU slave (address 1) that answers function 03, read holding registers, for the
// registers 0 to 9. Register r holds n + r, where n counts the requests answered so far, so
// the values count up with every read. Other functions get exception 01, other registers
// exception 02; a request whose CRC is wrong gets no answer, as on a real line.
var address = 1;
var answered = 0;

function withCrc(frame) {
    var crc = crc16(frame);
    frame.push(crc & 0xFF, crc >> 8); // Modbus sends the CRC's low byte first
    return frame;
}

function onBlock(dir, bytes) {
    if (dir !== "R" || bytes.length !== 8 || bytes[0] !== address)
        return;
    var request = Array.prototype.slice.call(bytes);
    var crc = crc16(request.slice(0, 6));
    if (request[6] !== (crc & 0xFF) || request[7] !== (crc >> 8))
        return;
    if (request[1] !== 0x03) {
        send(withCrc([address, request[1] | 0x80, 0x01]));
        return;
    }
    var start = request[2] * 256 + request[3];
    var count = request[4] * 256 + request[5];
    if (count < 1 || start + count > 10) {
        send(withCrc([address, 0x83, 0x02]));
        return;
    }
    var reply = [address, 0x03, count * 2];
    for (var r = start; r < start + count; ++r) {
        var value = (answered + r) & 0xFFFF;
        reply.push(value >> 8, value & 0xFF);
    }
    ++answered;
    send(withCrc(reply));
}
