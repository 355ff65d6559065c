#pragma once

#include "PortFixture.h"

#include "base/core/AppDir.h"
#include "capture/core/CapturePipeline.h"
#include "capture/core/CaptureStore.h"
#include "capture/core/CaptureWindow.h"
#include "port/core/CommSession.h"
#include "port/core/PortControl.h"
#include "port/core/SendComposer.h"
#include "port/core/SendRestrictions.h"

#include "support/FakeSerialDevice.h"
#include "support/ScriptedDialogs.h"
#include "support/TempAppDir.h"

// Qt
#include <QList>
#include <QPair>

using CapturedBlock = QPair<char, QByteArray>;

// The blocks shown in the capture window, with their direction.
inline QList<CapturedBlock> capturedBlocks(const CaptureWindow& window)
{
    QList<CapturedBlock> blocks;
    for (int r = 0; r < window.viewRowCount(); ++r) {
        const ViewRow& row = window.row(r);
        if (!row.hex[0].isEmpty())
            blocks.append({row.hex[0].at(0).toLatin1(), QByteArray()});
        for (int c = 2; c < kViewColumns && !row.cellEmpty(c); ++c)
            blocks.back().second.append(char(row.hex[size_t(c)].toInt(nullptr, 16)));
    }
    return blocks;
}

// A send composer over a scripted device, with the restriction settings in `restrictions`.
struct SendingFixture
{
    TempAppDir dir;
    ScriptedDialogs dialogs;
    FakeSerialDevice device;
    CaptureStore store{dir.file("$DATA$.TMP")};
    CaptureWindow window{store};
    CapturePipeline pipeline{window};
    RestrictionSettings restrictions;
    SendRestrictions waiting{[this] { return restrictions; }};
    SendComposer composer{device, pipeline, waiting, App::ProgramSettings()};

    SendingFixture() { device.open(); }
    QList<CapturedBlock> blocks() const { return capturedBlocks(window); }
};

// The communication session over a device, with the port control, as the main window has it.
template <typename Device> struct SessionFixture : PortRig<Device>
{
    CommSession session;

    explicit SessionFixture(int tickMs = 1000)
        : session(this->device, this->pipeline, this->control, App::ProgramSettings(),
                  this->dir.file("PortProfiles.INI"), nullptr, tickMs)
    {}
    PortProfiles& profiles() { return session.profiles(); }
    // Changes the dialog's values as the user would.
    template <typename Change> void edit(Change change)
    {
        CommSettings values = profiles().values();
        change(values);
        profiles().edit(values);
    }
    QList<CapturedBlock> blocks() const { return capturedBlocks(this->window); }
};
