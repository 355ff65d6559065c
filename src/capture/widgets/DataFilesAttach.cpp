#include "capture/widgets/DataFilesAttach.h"

#include "app/THlavni.h"
#include "base/core/Dialogs.h"
#include "capture/core/CapturePipeline.h"
#include "capture/core/CsvExport.h"
#include "capture/core/DataFiles.h"
#include "capture/core/Recording.h"
#include "capture/widgets/CaptureGrid.h"

// Qt
#include <QAction>
#include <QFileDialog>
#include <QTimer>

namespace {

class QtFileDialogs : public FileDialogs
{
public:
    explicit QtFileDialogs(QWidget* parent) : m_parent(parent) {}

    QString saveFileName(const QString& title, const QString& filter,
                         const QString& defaultSuffix) override
    {
        return ask(QFileDialog::AcceptSave, title, filter, defaultSuffix);
    }
    QString openFileName(const QString& title, const QString& filter,
                         const QString& defaultSuffix) override
    {
        return ask(QFileDialog::AcceptOpen, title, filter, defaultSuffix);
    }

private:
    QString ask(QFileDialog::AcceptMode mode, const QString& title, const QString& filter,
                const QString& defaultSuffix)
    {
        QFileDialog dialog(m_parent, title);
        dialog.setAcceptMode(mode);
        dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile
                                                           : QFileDialog::ExistingFile);
        dialog.setNameFilters(QtNameFilter(filter).split(QStringLiteral(";;")));
        dialog.setDefaultSuffix(defaultSuffix);
        if (dialog.exec() != QDialog::Accepted)
            return {};
        return dialog.selectedFiles().value(0);
    }

    QWidget* m_parent;
};

class MainWindowHost : public CaptureHost
{
public:
    explicit MainWindowHost(THlavni& window) : m_window(window) {}

    bool captureShown() const override { return m_window.GridHEX->isEnabled(); }
    void clearCaptureSilently() override { m_window.clearCapture(true); }
    void enableViews() override { m_window.SetToEnabled(); }
    void pauseCapture() override { m_window.Menu_Komunikace_Pause->trigger(); }
    void showCaptionWithFile(const QString& fileName) override
    {
        m_window.showCaptionWithFile(fileName);
    }

private:
    THlavni& m_window;
};

} // namespace

DataFilesModule::DataFilesModule(THlavni& window)
    : QObject(&window), m_window(window), m_ownDialogs(std::make_unique<QtFileDialogs>(&window)),
      m_dialogs(m_ownDialogs.get()), m_host(std::make_unique<MainWindowHost>(window)),
      m_files(std::make_unique<DataFiles>(window.captureWindow(), window.pipeline(), *m_host,
                                          m_dialogs)),
      m_recorder(new Recorder(window.store(), m_dialogs, this))
{
    setObjectName(QStringLiteral("DataFilesModule"));
    connectActions();
    showRecordingState();
}

DataFilesModule::~DataFilesModule() = default;

void DataFilesModule::setFileDialogs(FileDialogs* dialogs)
{
    m_dialogs = dialogs ? dialogs : m_ownDialogs.get();
    m_files->setFileDialogs(m_dialogs);
    m_recorder->setFileDialogs(m_dialogs);
}

void DataFilesModule::connectActions()
{
    THlavni& w = m_window;
    connect(w.Menu_Soubor_UlozitSSC, &QAction::triggered, this,
            [this] { m_files->Menu_Soubor_UlozitSSCClick(); });
    connect(w.Menu_Soubor_OtevritSSC, &QAction::triggered, this,
            [this] { m_files->Menu_Soubor_OtevritSSCClick(); });
    connect(w.Menu_Soubor_ExportovatCSV, &QAction::triggered, this,
            [this] { Menu_Soubor_ExportovatCSVClick(m_window.store(), m_dialogs); });
    connect(w.Menu_Soubor_ZaznamenavatPrubeh, &QAction::triggered, this, [this](bool checked) {
        // The check mark shows the outcome, also when the handler throws.
        struct ShowState
        {
            DataFilesModule* module;
            ~ShowState() { module->showRecordingState(); }
        } show{this};
        m_recorder->Menu_Soubor_ZaznamenavatPrubehClick(checked);
    });
    connect(m_recorder, &Recorder::stateChanged, this, &DataFilesModule::showRecordingState);
    connect(w.Tim_LoadFileAfterStart, &QTimer::timeout, this, [this] {
        m_window.Tim_LoadFileAfterStart->stop();
        Tim_LoadFileAfterStartTimer(m_window.CommandLineParams, *m_files, *m_recorder);
    });
    // The store is closed when the window closes; the recording file is closed before it.
    connect(&w, &THlavni::formClosing, m_recorder, &Recorder::StopRecording);
    w.saveData = [this] { m_files->Menu_Soubor_UlozitSSCClick(); };
    w.Menu_Soubor_OtevritSSC->setEnabled(true);
    w.Menu_Soubor_ZaznamenavatPrubeh->setEnabled(true);
}

void DataFilesModule::showRecordingState()
{
    QAction* record = m_window.Menu_Soubor_ZaznamenavatPrubeh;
    const bool recording = m_recorder->Recording();
    record->setChecked(recording);
    record->setText(m_recorder->actionCaption());
    record->setToolTip(MessageText(m_recorder->actionHint()));
    record->setStatusTip(MessageText(m_recorder->actionHint()));
    // No data file can be opened while a recording runs.
    if (recording != m_shownRecording)
        m_window.Menu_Soubor_OtevritSSC->setEnabled(!recording);
    m_shownRecording = recording;
}

void AttachDataFiles(THlavni& window)
{
    new DataFilesModule(window);
}
