#pragma once

// A capture of three blocks for the analysis tests (TopRow 0, so view row = stored row):
//   rows 0-2: block A, 120 bytes, byte i = i (row r, column c holds 40 r + c - 2);
//   rows 3-4: block B, 44 bytes "ABC...", row 4 holds 4 bytes (columns 2-5);
//   row 5:    block C, 10 bytes 00 FF 41 42 ... 48.
#include "analysis/core/AnalysisState.h"
#include "base/core/ProgramOptions.h"
#include "capture/core/CapturePipeline.h"
#include "capture/core/CaptureStore.h"
#include "capture/core/CaptureWindow.h"

#include "support/TempAppDir.h"

// Qt
#include <QByteArray>

struct AnalysisFixture
{
    TempAppDir dir;
    CaptureStore store{dir.file("$DATA$.TMP")};
    CaptureWindow window{store};
    CapturePipeline pipeline{window};
    AnalysisState state;

    static QByteArray blockA()
    {
        QByteArray a;
        for (int i = 0; i < 120; ++i)
            a.append(char(i));
        return a;
    }
    static QByteArray blockB()
    {
        QByteArray b;
        for (int i = 0; i < 44; ++i)
            b.append(char('A' + i % 26));
        return b;
    }
    static QByteArray blockC() { return QByteArray::fromHex("00FF4142434445464748"); }

    explicit AnalysisFixture(bool withBlocks = true)
    {
        pipeline.setClock([] { return QTime(12, 0, 0); });
        if (!withBlocks)
            return;
        pipeline.AppendBlock(blockA(), 'R');
        pipeline.AppendBlock(blockB(), 'S');
        pipeline.AppendBlock(blockC(), 'R');
    }
};
