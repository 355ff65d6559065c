#pragma once

// Qt
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>
// std
#include <memory>

class CaptureHost;
class CaptureStore;
class DataFiles;
class FileDialogs;
class QAction;
class QWidget;
class Recorder;
class WindowEvents;
struct CaptureSession;

// The actions the data-file commands serve.
struct DataFilesActions
{
    QAction* open;   // Menu_Soubor_OtevritSSC
    QAction* save;   // Menu_Soubor_UlozitSSC
    QAction* csv;    // Menu_Soubor_ExportovatCSV
    QAction* record; // Menu_Soubor_ZaznamenavatPrubeh
};

// The main window's data-file commands: open and save SSC files, record the communication,
// export to CSV, and the command-line start. A child of the window, which the file dialogs
// open over.
class DataFilesModule : public QObject
{
    Q_OBJECT
public:
    DataFilesModule(QWidget& window, const CaptureSession& capture, CaptureHost& host,
                    WindowEvents& events, const DataFilesActions& actions);
    ~DataFilesModule() override;

    DataFiles& files() { return *m_files; }
    Recorder& recorder() { return *m_recorder; }
    // Replaces the file dialogs (tests); null puts the program's own back.
    void setFileDialogs(FileDialogs* dialogs);
    // The program's own file dialogs, for other windows' saves.
    [[nodiscard]] FileDialogs* ownFileDialogs() const { return m_ownDialogs.get(); }
    // The start with command-line parameters: a file to open or a recording to start.
    void loadCommandLine(const QStringList& params);
    // Files dropped onto the window: one data file opens as with Menu_Soubor_OtevritSSC, and
    // only while that command is enabled; anything else is refused with a message.
    void openDropped(const QList<QUrl>& urls);

private:
    void connectActions(WindowEvents& events);
    void showRecordingState();

    DataFilesActions m_actions;
    const CaptureStore& m_store;
    std::unique_ptr<FileDialogs> m_ownDialogs;
    FileDialogs* m_dialogs;
    std::unique_ptr<DataFiles> m_files;
    Recorder* m_recorder;
    bool m_shownRecording = false;
};
