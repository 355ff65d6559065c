#include "FuzzTargets.h"

#include "app/core/Errors.h"
#include "capture/core/Conversions.h"
#include "capture/core/Recording.h"
#include "diagnostics/core/TVOXApplication.h"

#include "capture/tst_datafiles_support.h"

// Qt
#include <QByteArrayList>
#include <QDir>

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
    const QString name = f.dir.file(QStringLiteral("in.SSC"));
    f.dir.writeFile(QStringLiteral("in.SSC"), input);
    const bool opened = f.files.OpenDataFile(name);
    const qint64 rows = input.size() / kRecordSize;
    if (opened != (rows > 0) || f.store.rowCount() != rows)
        return QStringLiteral("opened %1 of %2 whole rows").arg(f.store.rowCount()).arg(rows);
    if (!opened)
        return {};
    // The views move through the rows as the scroll bar moves them.
    f.window.ScrollTo(0, true);
    f.window.ScrollTo(rows / 2, true);
    f.window.ScrollTo(rows - 1, true);
    const QString saved = f.dir.file(QStringLiteral("out.SSC"));
    SaveStoreTo(f.store, saved);
    if (f.dir.readFile(QStringLiteral("out.SSC")) != input.left(rows * kRecordSize))
        return QStringLiteral("the opened file does not save back byte for byte");
    return {};
}

QString PipelineChunks(const QByteArray& input)
{
    // Each chunk: a byte with its length (bit 7: a second length byte follows) and whether the
    // receive timeout expires after it (bit 6), then the chunk's bytes.
    CaptureFixture f;
    QByteArrayList received;
    QObject::connect(&f.pipeline, &CapturePipeline::blockReceived,
                     [&](const QByteArray& block) { received.append(block); });
    QByteArrayList expected{QByteArray()};
    for (qsizetype pos = 0; pos < input.size();) {
        const uchar op = uchar(input[pos++]);
        qsizetype length = op & 0x3F;
        if ((op & 0x80) && pos < input.size())
            length = length * 256 + uchar(input[pos++]);
        const QByteArray chunk = input.mid(pos, length);
        pos += chunk.size();
        f.device.feed(chunk);
        expected.back() += chunk;
        if (op & 0x40) {
            f.pipeline.RCVTimeOutTimer();
            expected.append(QByteArray());
        }
    }
    f.pipeline.RCVTimeOutTimer();
    expected.removeAll(QByteArray());
    if (received != expected)
        return QStringLiteral("%1 blocks formed of %2 fed")
            .arg(received.size())
            .arg(expected.size());
    QString broken;
    if (storedBlocks(f.store, broken) != expected && broken.isEmpty())
        broken = QStringLiteral("the stored rows do not hold the bytes fed");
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
