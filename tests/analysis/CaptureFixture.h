#pragma once

#include "analysis/core/ProtocolTable.h"
#include "base/core/Conversions.h"
#include "capture/core/CapturePipeline.h"
#include "capture/core/CaptureStore.h"
#include "capture/core/CaptureWindow.h"

#include "support/TempAppDir.h"

// Qt
#include <QBuffer>
#include <QStringList>
#include <QTime>

// A capture store filled through the pipeline, one block per hex text, stamped with `time`.
struct CaptureFixture
{
    TempAppDir dir;
    CaptureStore store{dir.file(QStringLiteral("$DATA$.TMP"))};
    CaptureWindow window{store};
    CapturePipeline pipeline{window};
    QTime time{10, 0, 0};

    CaptureFixture()
    {
        pipeline.setClock([this] { return time; });
    }
    void block(const QString& hex, char direction = 'R')
    {
        pipeline.AppendBlock(Conv::HexTextToBytes(hex, false), direction);
    }
    // Blocks given as "R:hex" or "S:hex" ("hex" alone is received).
    void blocks(const QStringList& list)
    {
        for (const QString& item : list) {
            const bool sent = item.startsWith(QLatin1String("S:"));
            block(item.contains(u':') ? item.mid(2) : item, sent ? 'S' : 'R');
        }
    }
};

// n bytes of filler as hex text.
inline QString filler(int n, const char* byte = "EE")
{
    return QString::fromLatin1(byte).repeated(n);
}

// The protocol definitions of an AddrPair.def with the given text.
inline ProtocolTable ProtocolTableOf(const QByteArray& text)
{
    QBuffer file;
    file.setData(text);
    file.open(QIODevice::ReadOnly);
    return Analysis::LoadProtocolTable(file, QStringLiteral("AddrPair.def"));
}
