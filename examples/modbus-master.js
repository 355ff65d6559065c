// A Modbus RTU master that reads the holding registers 0 to 9 of slave 1 every 100 ms and
// checks each reply's CRC. Three missing or damaged replies in a row end the run with fail();
// 100 good replies end it with pass().
var missing = 0;
var answered = 0;
var waiting = false;

function crcOk(bytes) {
    var n = bytes.length;
    if (n < 5)
        return false;
    var crc = crc16(Array.prototype.slice.call(bytes, 0, n - 2));
    return bytes[n - 2] === (crc & 0xFF) && bytes[n - 1] === (crc >> 8);
}

function onBlock(dir, bytes) {
    if (dir !== "R" || !waiting)
        return;
    if (bytes[0] === 1 && bytes[1] === 0x03 && crcOk(bytes)) {
        waiting = false;
        missing = 0;
        if (++answered === 100) {
            cancel(poll);
            pass("100 odpovědí v pořádku");
        }
    }
}

var poll = every(100, function () {
    if (waiting && ++missing === 3) {
        cancel(poll);
        fail("tři odpovědi za sebou chybí nebo jsou poškozené");
        return;
    }
    waiting = true;
    var request = [1, 0x03, 0, 0, 0, 10];
    var crc = crc16(request);
    request.push(crc & 0xFF, crc >> 8);
    send(request);
});
