#pragma once

// Qt
#include <QString>
// std
#include <functional>

class QFile;
class QIODevice;
class CapturePipeline;
class CaptureStore;
class CaptureWindow;

// The program's file dialogs. Filters are written as "description|pattern" pairs separated by
// "|". Each call returns the chosen file name, or an empty name when the user cancels.
class FileDialogs
{
public:
    virtual ~FileDialogs() = default;
    // Asks before replacing an existing file; the directory must exist.
    virtual QString saveFileName(const QString& title, const QString& filter,
                                 const QString& defaultSuffix) = 0;
    // The directory and the file must exist.
    virtual QString openFileName(const QString& title, const QString& filter,
                                 const QString& defaultSuffix) = 0;
};

// "Serialscope (*.SSC)|*.SSC" -> "Serialscope (*.SSC)"; "Serialscope|*.SSC" ->
// "Serialscope (*.SSC)"; pairs are separated by ";;".
[[nodiscard]] QString QtNameFilter(const QString& filter);

// What opening a data file needs from the main window.
class CaptureHost
{
public:
    virtual ~CaptureHost() = default;
    // The views are enabled: a capture is present.
    [[nodiscard]] virtual bool captureShown() const = 0;
    // The clear action without its question.
    virtual void clearCaptureSilently() = 0;
    virtual void enableViews() = 0;
    // The pause action (toggles Paused).
    virtual void pauseCapture() = 0;
    virtual void showCaptionWithFile(const QString& fileName) = 0;
};

// True when the name denotes the capture store's own file or the file a running recording
// writes (neither may be replaced by a save, an export or a recording).
[[nodiscard]] bool IsStoreFile(const CaptureStore& store, const QString& fileName);

// Hands the stored rows to `consume` in large chunks of whole 270-byte records, from the first
// row to the last; each row is read once. Throws IoError.
void ReadStoredRows(const CaptureStore& store,
                    const std::function<void(const char* records, qint64 rows)>& consume);

// Writes a file made from the stored rows through a temporary file that replaces the target
// only when `write` has completed: a failure leaves any previous file as it was. A name that
// IsStoreFile is refused. `write` throws IoError (or any SerScopeError) to abandon the file.
// Throws IoError.
void WriteFromStoreAtomically(const CaptureStore& store, const QString& fileName,
                              const std::function<void(QIODevice&)>& write);

// Writes all `size` bytes to `out`, the file being written as `fileName`. Throws IoError.
void WriteAll(QIODevice& out, const char* data, qint64 size, const QString& fileName);

// Opens an existing regular file for reading. A FIFO, socket, device or folder is refused
// without being opened, so that nothing blocks or reacts to the open. Throws IoError.
void OpenRegularFile(QFile& file, const QString& fileName);

// Writes all stored rows to a data file atomically. Throws IoError.
void SaveStoreTo(const CaptureStore& store, const QString& fileName);

// Saving and opening capture data files (SSC).
class DataFiles
{
public:
    DataFiles(CaptureWindow& window, CapturePipeline& pipeline, CaptureHost& host,
              FileDialogs* dialogs);

    void setFileDialogs(FileDialogs* dialogs) { m_dialogs = dialogs; }

    void Menu_Soubor_UlozitSSCClick();
    void Menu_Soubor_OtevritSSCClick();
    // Opens a named file without the preceding question (also the command line). Returns
    // success; every failure has been reported to the user.
    bool OpenDataFile(const QString& fileName);
    // A file dropped onto the window: a data file (*.SSC, any letter case) opens as the one
    // chosen in Menu_Soubor_OtevritSSCClick does, after the same question; any other file
    // is refused with a message and changes nothing.
    void OpenDroppedFile(const QString& fileName);

private:
    // The question before a data file replaces the capture; true to go on.
    [[nodiscard]] bool loadConfirmed() const;
    bool openReplacingStore(const QString& fileName);

    CaptureWindow& m_window;
    CapturePipeline& m_pipeline;
    CaptureHost& m_host;
    FileDialogs* m_dialogs;
};
