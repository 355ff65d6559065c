#pragma once

#include "base/core/AppDir.h"
#include "base/core/IniFile.h"
#include "capture/core/CapturePipeline.h"
#include "capture/core/CaptureStore.h"
#include "capture/core/CaptureWindow.h"
#include "port/core/PortControl.h"

#include "support/FakeSerialDevice.h"
#include "support/ScriptedDialogs.h"
#include "support/TempAppDir.h"

// Qt
#include <QList>
#include <QPair>

using StoredBlock = QPair<char, QByteArray>;

// Adds the bytes of a row, split into its fields, to the blocks read so far: a row with a time
// stamp begins a block ('?' for rows before the first stamp).
inline void addRow(QList<StoredBlock>& blocks, const QStringList& fields)
{
    if (!fields.first().isEmpty() || blocks.isEmpty())
        blocks.append(StoredBlock(fields.first().isEmpty() ? '?' : fields.first().at(0).toLatin1(),
                                  QByteArray()));
    for (int c = 2; c < fields.size() && !fields.at(c).isEmpty(); ++c)
        blocks.back().second.append(char(fields.at(c).toInt(nullptr, 16)));
}

// The blocks of the capture store with their direction, read back from the stored rows.
inline QList<StoredBlock> storedBlocks(const CaptureStore& store)
{
    QList<StoredBlock> blocks;
    for (qint64 r = 0; r < store.rowCount(); ++r) {
        const QStringList fields = store.read(r).fields();
        if (!fields.isEmpty())
            addRow(blocks, fields);
    }
    return blocks;
}

// Booleans/Open as written in the program settings file.
inline bool openFlagInFile()
{
    return IniFile(App::AppDir() + QStringLiteral("SerScope.INI"))
        .readBool(QStringLiteral("Booleans"), QStringLiteral("Open"), false);
}

// A device with port control and the capture behind it, in a temporary program folder.
template <typename Device> struct PortRig
{
    TempAppDir dir;
    ScriptedDialogs dialogs;
    Device device;
    CaptureStore store{dir.file("$DATA$.TMP")};
    CaptureWindow window{store};
    CapturePipeline pipeline{window};
    PortControl control{device, pipeline};
};

// Port control over a device, with the capture behind it, in a temporary program folder.
template <typename Device> struct PortFixture : PortRig<Device>
{
    explicit PortFixture(const QString& port = QStringLiteral("COM3"))
    {
        LineSettings line;
        line.port = port;
        this->device.setLineSettings(line);
    }
};
