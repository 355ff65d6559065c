#pragma once

// Qt
#include <QObject>
// std
#include <memory>

class CaptureHost;
class DataFiles;
class FileDialogs;
class Recorder;
class THlavni;

// The main window's data-file commands: open and save SSC files, record the communication,
// export to CSV, and the command-line start. A child of the main window.
class DataFilesModule : public QObject
{
    Q_OBJECT
public:
    explicit DataFilesModule(THlavni& window);
    ~DataFilesModule() override;

    DataFiles& files() { return *m_files; }
    Recorder& recorder() { return *m_recorder; }
    // Replaces the file dialogs (tests); null puts the program's own back.
    void setFileDialogs(FileDialogs* dialogs);

private:
    void connectActions();
    void showRecordingState();

    THlavni& m_window;
    std::unique_ptr<FileDialogs> m_ownDialogs;
    FileDialogs* m_dialogs;
    std::unique_ptr<CaptureHost> m_host;
    std::unique_ptr<DataFiles> m_files;
    Recorder* m_recorder;
    bool m_shownRecording = false;
};

// Creates the module and wires the actions Menu_Soubor_OtevritSSC, Menu_Soubor_UlozitSSC,
// Menu_Soubor_ExportovatCSV and Menu_Soubor_ZaznamenavatPrubeh, the exit question's save and
// Tim_LoadFileAfterStart.
void AttachDataFiles(THlavni& window);
