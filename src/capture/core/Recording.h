#pragma once

#include "capture/core/CaptureStore.h"

// Qt
#include <QDateTime>
#include <QFile>
#include <QObject>
#include <QStringList>
#include <QTimer>
// std
#include <functional>

class DataFiles;
class FileDialogs;

// The name with "_YYYYMMDD-hhmm" of `now` put before its extension (the file name's part from
// its last "." on): /log/com.SSC -> /log/com_20240305-0907.SSC.
[[nodiscard]] QString TimestampedFileName(const QString& name, const QDateTime& now);

// A free name for the next file of a split recording: `name` itself, or with "_2", "_3", ...
// before its extension when a file of that name exists, so that no split file replaces another.
[[nodiscard]] QString FreeSplitFileName(const QString& name);

// What a recording into one file does with a file of that name.
enum class ExistingFile
{
    Continue, // goes on after its last whole row (a part of a row at its end is cut off)
    Replace,  // starts it empty (the user was asked before)
};

// A decimal number of minutes, taken modulo 65536. Throws ConvertError when the text is not a
// decimal integer.
[[nodiscard]] quint16 RecordingPeriodFromText(const QString& text);

// Records every row the capture store appends into a file, one file or a new file every
// period. Each row is written straight to the operating system when it is stored, so a killed
// program loses no completed row; the file is also synced to disk within a second of a write
// and when it is closed. A write the file does not take whole leaves it on its last whole row;
// the recording stays on and goes on after that row with the next rows stored.
class Recorder : public QObject, public RowSink
{
    Q_OBJECT
public:
    Recorder(CaptureStore& store, FileDialogs* dialogs, QObject* parent = nullptr);
    ~Recorder() override;

    void setFileDialogs(FileDialogs* dialogs) { m_dialogs = dialogs; }
    // Local date and time of the file names (tests).
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // The record action; `checked` is its new check mark. Afterwards the action shows
    // Recording(). A file that cannot be created throws IoError and leaves recording off.
    void Menu_Soubor_ZaznamenavatPrubehClick(bool checked);
    // Period in minutes, 0 = one file. Every file of a split recording is a new one
    // (FreeSplitFileName); `existing` tells what a recording into one file does with an
    // existing file (the command line continues it, the action replaces it). Throws IoError
    // when the file cannot be created, is no regular file, or holds no capture rows to continue.
    void StartRecording(const QString& fileName, quint16 periodMinutes,
                        ExistingFile existing = ExistingFile::Continue);
    void StopRecording();
    // While recording, opens the next recording file (every period).
    void RozdelSouborTimTimer();
    // One expiry of RozdelSouborTim: periods beyond the timer's range take two expiries.
    void splitTimerElapsed();

    // A recording runs while its file is open (the store may be gone when the recorder ends).
    [[nodiscard]] bool Recording() const { return m_file.isOpen(); }
    [[nodiscard]] bool SplitRecording() const { return m_split; }
    [[nodiscard]] const QString& RecordingFileName() const { return m_fileName; }
    QTimer& RozdelSouborTim() { return m_splitTimer; }
    [[nodiscard]] int expiriesPerPeriod() const { return m_expiriesPerPeriod; }

    // The record action's caption and hint for the current state.
    [[nodiscard]] QString actionCaption() const;
    [[nodiscard]] QString actionHint() const;

    // RowSink
    void appendRows(const CaptureRecord* records, qsizetype count) override;
    // Copied by the kernel where the file systems allow it.
    void appendRowsOf(int fd, qint64 offset, qint64 count) override;
    [[nodiscard]] bool splitsFiles() const override { return m_split && Recording(); }
    void startNextFile() override { RozdelSouborTimTimer(); }
    [[nodiscard]] quint64 fileSerial() const override { return m_fileSerial; }

Q_SIGNALS:
    // Recording or RecordingFileName changed.
    void stateChanged();

private:
    void openNextFile();
    void openFile(const QString& fileName, ExistingFile existing);
    void closeFile();
    void syncFile();

    CaptureStore& m_store;
    FileDialogs* m_dialogs;
    std::function<QDateTime()> m_clock;
    QFile m_file;
    QTimer m_splitTimer;
    QTimer m_syncTimer;
    QString m_baseName;
    QString m_fileName;
    ExistingFile m_existing = ExistingFile::Continue;
    qint64 m_rows = 0; // whole records in the file
    quint64 m_fileSerial = 0;
    int m_expiriesPerPeriod = 1;
    int m_expiriesLeft = 1;
    bool m_split = false;
};

// Tim_LoadFileAfterStart: one parameter names a data file that is opened without the question;
// "LOGTOFILE" (any letter case), a period in minutes and a file name start a recording.
// Throws ConvertError for a period that is not a number (nothing starts) and IoError for a
// recording file that cannot be created.
void Tim_LoadFileAfterStartTimer(const QStringList& params, DataFiles& files, Recorder& recorder);
