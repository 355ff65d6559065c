#include "FuzzTargets.h"

#include "base/core/CommandLine.h"
#include "base/core/Conversions.h"
#include "base/core/Errors.h"
#include "capture/core/Recording.h"
#include "diagnostics/core/TVOXApplication.h"

#include "capture/tst_datafiles_support.h"

// Qt
#include <QByteArrayList>
#include <QDir>
// std
#include <cstring>

namespace Fuzz {

namespace {

// The bytes of the blocks in the store, one entry per block, read back from the row texts.
QByteArrayList storedBlocks(const CaptureStore& store, QString& broken)
{
    QByteArrayList blocks;
    for (qint64 row = 0; row < store.rowCount() && broken.isEmpty(); ++row) {
        const QStringList fields = store.read(row).fields();
        if (fields.isEmpty()) {
            broken = QStringLiteral("row %1 does not split into its fields").arg(row);
            break;
        }
        if (!fields[0].isEmpty())
            blocks.append(QByteArray());
        else if (blocks.isEmpty())
            broken = QStringLiteral("the first row has no head");
        for (qsizetype i = 2; i < fields.size() && !fields[i].isEmpty(); ++i)
            blocks.back() += Conv::HexTextToBytes(fields[i], false);
        if (fields[1] != QString::number(blocks.back().size()))
            broken = QStringLiteral("row %1 counts %2 bytes of %3")
                         .arg(row)
                         .arg(fields[1])
                         .arg(blocks.back().size());
    }
    return blocks;
}

} // namespace

QString CaptureFileOpen(const QByteArray& input)
{
    CaptureFixture f;
    f.append("previous capture");
    const QByteArray previous = f.storeBytes();
    const QString name = f.dir.file(QStringLiteral("in.SSC"));
    f.dir.writeFile(QStringLiteral("in.SSC"), input);
    const qint64 rows = input.size() / kRecordSize;
    // A file opens when its first whole record is a row.
    CaptureRecord first;
    if (rows > 0)
        std::memcpy(&first, input.constData(), kRecordSize);
    const bool opens = rows > 0 && !first.fields().isEmpty();
    if (!f.files.OpenDataFile(name)) {
        if (opens)
            return QStringLiteral("a file whose first record is a row did not open");
        // Refused before the capture was cleared, or cleared and found empty.
        if (f.storeBytes() != previous && f.store.rowCount() != 0)
            return QStringLiteral("a file that did not open changed the capture");
        return {};
    }
    if (!opens)
        return QStringLiteral("a file whose first record is no row opened");
    if (f.store.rowCount() != rows)
        return QStringLiteral("opened %1 of %2 whole rows").arg(f.store.rowCount()).arg(rows);
    // The views move through the rows as the scroll bar moves them.
    f.window.ScrollTo(0, true);
    f.window.ScrollTo(rows / 2, true);
    f.window.ScrollTo(rows - 1, true);
    SaveStoreTo(f.store, f.dir.file(QStringLiteral("out.SSC")));
    if (f.dir.readFile(QStringLiteral("out.SSC")) != input.left(rows * kRecordSize))
        return QStringLiteral("the opened file does not save back byte for byte");
    return {};
}

QString PipelineChunks(const QByteArray& input)
{
    // Two bytes set the block limits (size: 16 bytes a step, 0 for the program's own; time:
    // 4 ms a step). Then chunks: a byte with the length (bit 7: a second length byte follows)
    // and whether the receive timeout expires after the chunk (bit 6), a byte with the
    // milliseconds since the previous chunk, then the chunk's bytes.
    if (input.size() < 2)
        return {};
    CaptureFixture f;
    const qsizetype maxBytes =
        input[0] == 0 ? ::CapturePipeline::MaxBlockBytes : qsizetype(uchar(input[0])) * 16;
    f.pipeline.setBlockLimits(maxBytes, 1 + qint64(uchar(input[1])) * 4);
    qint64 now = 0;
    f.pipeline.setElapsedClock([&now] { return now; });
    QByteArrayList received;
    QObject::connect(&f.pipeline, &::CapturePipeline::blockReceived,
                     [&](const QByteArray& block) { received.append(block); });
    QByteArray fed;
    QList<qsizetype> quietEnds; // offsets in `fed` where the line fell quiet
    for (qsizetype pos = 2; pos < input.size();) {
        const uchar op = uchar(input[pos++]);
        qsizetype length = op & 0x3F;
        if ((op & 0x80) && pos < input.size())
            length = length * 256 + uchar(input[pos++]);
        if (pos < input.size())
            now += uchar(input[pos++]);
        const QByteArray chunk = input.mid(pos, length);
        pos += chunk.size();
        f.pipeline.Receive(0, chunk, now);
        fed += chunk;
        if (op & 0x40) {
            f.pipeline.RCVTimeOutTimer();
            quietEnds.append(fed.size());
        }
    }
    f.pipeline.RCVTimeOutTimer();

    if (received.join() != fed)
        return QStringLiteral("the blocks do not hold the bytes fed, in order");
    QList<qsizetype> blockEnds;
    qsizetype end = 0;
    for (const QByteArray& block : received) {
        if (block.isEmpty() || block.size() > maxBytes)
            return QStringLiteral("a block of %1 bytes was formed").arg(block.size());
        blockEnds.append(end += block.size());
    }
    for (const qsizetype quiet : quietEnds) {
        if (quiet > 0 && !blockEnds.contains(quiet))
            return QStringLiteral("a block goes on after the line fell quiet");
    }
    QString broken;
    if (storedBlocks(f.store, broken) != received && broken.isEmpty())
        broken = QStringLiteral("the stored rows do not hold the blocks formed");
    return broken;
}

QString CommandLine(const QByteArray& input)
{
    // Parameters are lines; names stay inside the fixture's folder.
    CaptureFixture f;
    Recorder recorder(f.store, &f.fileDialogs);
    f.dir.writeFile(QStringLiteral("a.SSC"),
                    rawRecord("R-10:00:00.000,1,41" + QByteArray(39, ',')));
    QStringList params = Conv::BytesToText(input).split(u'\n');
    for (QString& p : params)
        p.replace(u'/', u'_');
    if (params.size() == 1 && params.front().isEmpty())
        params.clear();
    (void)TVOXApplication::LoggingWanted(params);
    // The same lines as the program's arguments: options and parameters alike.
    (void)ParseCommandLine(QStringList{QStringLiteral("SerScope")} + params, {"9600", "115200"});
    const QString previous = QDir::currentPath();
    QDir::setCurrent(f.dir.path());
    try {
        Tim_LoadFileAfterStartTimer(params, f.files, recorder);
    } catch (const SerScopeError&) {
    }
    recorder.StopRecording();
    QDir::setCurrent(previous);
    return {};
}

} // namespace Fuzz
