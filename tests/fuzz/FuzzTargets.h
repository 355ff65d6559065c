#pragma once

// Qt
#include <QByteArray>
#include <QList>
#include <QString>

// The fuzz targets: each reader of outside input driven with one input. A target returns an
// empty text, or the property that the input broke. The same functions run under libFuzzer
// (fuzz_main.cpp) and over the kept corpus in the test suite (tst_fuzzcorpus.cpp).
namespace Fuzz {

using Run = QString (*)(const QByteArray& input);

struct Target
{
    const char* name;
    Run run;
};

// Every target, by the name of its corpus folder.
[[nodiscard]] const QList<Target>& Targets();
[[nodiscard]] const Target* FindTarget(const QString& name);

// Capture targets (FuzzCapture.cpp).
QString CaptureFileOpen(const QByteArray& input);
QString PipelineChunks(const QByteArray& input);
QString CommandLine(const QByteArray& input);

// Text and file readers (FuzzReaders.cpp).
QString IniFileText(const QByteArray& input);
QString SendHistory(const QByteArray& input);
QString ProtocolFileText(const QByteArray& input);
QString FrameFields(const QByteArray& input);
QString HexText(const QByteArray& input);
QString TerminalReceived(const QByteArray& input);
QString RtfText(const QByteArray& input);
QString MapFileText(const QByteArray& input);

// Analysis readers (FuzzAnalysis.cpp).
QString AddrPairDefinitions(const QByteArray& input);
QString SearchPattern(const QByteArray& input);
// Definition text, a NUL, then the capture's blocks: the frame check of every byte, and the
// matches of a search, each against a reference.
QString FrameCheck(const QByteArray& input);
QString CaptureSearch(const QByteArray& input);

} // namespace Fuzz
