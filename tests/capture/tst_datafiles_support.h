#pragma once

// Fixtures shared by the data-file, recording and CSV-export tests.
#include "base/core/AppDir.h"
#include "base/core/IniFile.h"
#include "base/core/ProgramOptions.h"
#include "capture/core/CapturePipeline.h"
#include "capture/core/CaptureStore.h"
#include "capture/core/CaptureWindow.h"
#include "capture/core/DataFiles.h"

#include "support/ScriptedDialogs.h"
#include "support/TempAppDir.h"

// Qt
#include <QFile>
#include <QList>
#include <QStringList>
// std
#include <functional>
// POSIX
#include <csignal>
#include <sys/resource.h>

// Answers the file dialogs with scripted names (an empty name cancels) and records the
// requests.
class ScriptedFileDialogs : public FileDialogs
{
public:
    struct Request
    {
        bool save;
        QString title;
        QString filter;
        QString suffix;
    };

    QString saveFileName(const QString& title, const QString& filter,
                         const QString& defaultSuffix) override
    {
        return next(true, title, filter, defaultSuffix);
    }
    QString openFileName(const QString& title, const QString& filter,
                         const QString& defaultSuffix) override
    {
        return next(false, title, filter, defaultSuffix);
    }

    QStringList names;
    QList<Request> asked;

private:
    QString next(bool save, const QString& title, const QString& filter, const QString& suffix)
    {
        asked.append(Request{save, title, filter, suffix});
        return names.isEmpty() ? QString() : names.takeFirst();
    }
};

// The main window's part in opening a file, over the capture objects.
class FakeHost : public CaptureHost
{
public:
    explicit FakeHost(CapturePipeline& pipeline) : m_pipeline(pipeline) {}

    bool captureShown() const override { return shown; }
    void clearCaptureSilently() override
    {
        m_pipeline.clearCapture();
        shown = false;
        if (afterClear)
            afterClear();
    }
    void enableViews() override { shown = true; }
    void pauseCapture() override { m_pipeline.setPaused(!m_pipeline.Paused()); }
    void showCaptionWithFile(const QString& fileName) override { caption = fileName; }

    bool shown = false;
    QString caption;
    // Runs inside the open, right after the clear (an expiry arriving then, for instance).
    std::function<void()> afterClear;

private:
    CapturePipeline& m_pipeline;
};

// A program folder with a capture store, its window, pipeline, host and file dialogs.
struct CaptureFixture
{
    TempAppDir dir;
    ScriptedDialogs dialogs;
    ScriptedFileDialogs fileDialogs;
    CaptureStore store{dir.file("$DATA$.TMP")};
    CaptureWindow window{store};
    CapturePipeline pipeline{window};
    FakeHost host{pipeline};
    DataFiles files{window, pipeline, host, &fileDialogs};

    CaptureFixture()
    {
        pipeline.setClock([] { return QTime(12, 34, 56, 789); });
    }

    // Bytes received on the port, as they arrive now.
    void receive(const QByteArray& bytes) { pipeline.Receive(0, bytes, pipeline.elapsedMs()); }
    // Appends blocks as a live capture does; the views count as shown.
    void append(const QByteArray& bytes, char direction = 'R')
    {
        pipeline.AppendBlock(bytes, direction);
        host.shown = true;
    }
    // n one-row blocks; row i holds the byte i % 256 and a stamp with i in its milliseconds.
    void appendRows(int n)
    {
        for (int i = 0; i < n; ++i) {
            pipeline.setClock([i] { return QTime(10, 0, 0).addMSecs(i); });
            append(QByteArray(1, char(i)));
        }
    }
    QByteArray storeBytes() const
    {
        return dir.readFile("$DATA$.TMP").left(store.rowCount() * kRecordSize);
    }
    // As the program settings dialog's "OK" leaves it: written, then read back.
    static void setSetting(const char* key, bool on)
    {
        App::ProgramSettings().writeBool(QStringLiteral("Booleans"), QLatin1String(key), on);
        ProgramOptions::Current().read(App::ProgramSettings());
    }
};

// The whole content of a file; empty when it cannot be read.
inline QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A record whose text is `text` (cut to 140) with all colour flags 0.
inline QByteArray rawRecord(const QByteArray& text)
{
    CaptureRecord record;
    record.setRowText(text);
    return QByteArray(reinterpret_cast<const char*>(&record), kRecordSize);
}

// The row text of a one-row block of `bytes` with the head `head` (empty on further rows).
inline QByteArray blockRowText(const QByteArray& head, const QByteArray& bytes, int count)
{
    QByteArray text = head + ',' + QByteArray::number(count);
    for (int i = 0; i < kBytesPerRow; ++i) {
        text += ',';
        if (i < bytes.size())
            text += bytes.mid(i, 1).toHex().toUpper();
    }
    return text;
}

// Makes writes beyond `bytes` fail (EFBIG) in this process while it lives: a full disk.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_previous);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_previous{};
    void (*m_handler)(int) = nullptr;
};
