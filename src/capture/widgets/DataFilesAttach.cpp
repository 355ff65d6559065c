/*
 * Joins the data-file actions, the closing of the window and dropped files to one DataFiles and
 * one Recorder. Each action's trigger calls its handler directly, while a dropped file passes two
 * checks before it reaches DataFiles. File names are asked for through one shared FileDialogs
 * pointer, which can be exchanged while the module lives. The recorder's state flows back through
 * showRecordingState, which sets the record action's check mark and texts and blocks opening while
 * a recording runs.
 */
#include "capture/widgets/DataFilesAttach.h"

#include "base/core/Dialogs.h"
#include "base/widgets/WindowEvents.h"
#include "capture/core/CapturePipeline.h"
#include "capture/core/CaptureSession.h"
#include "capture/core/CsvExport.h"
#include "capture/core/DataFiles.h"
#include "capture/core/Recording.h"

// Qt
#include <QAction>
#include <QFileDialog>
#include <QUrl>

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
    // Builds a new dialog for each question, so no folder, filter or name set on one dialog object
    // carries over to the next. The call blocks in exec until the user answers.
    QString ask(QFileDialog::AcceptMode mode, const QString& title, const QString& filter,
                const QString& defaultSuffix)
    {
        QFileDialog dialog(m_parent, title);
        dialog.setAcceptMode(mode);
        // Saving may name a file that does not exist yet; opening accepts only one that does.
        dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile
                                                           : QFileDialog::ExistingFile);
        // The dialog takes one list entry per filter, hence the split at the double semicolons.
        dialog.setNameFilters(QtNameFilter(filter).split(QStringLiteral(";;")));
        dialog.setDefaultSuffix(defaultSuffix);
        // Cancelling gives a null string, so callers can tell it by isEmpty. Below, value(0) gives
        // an empty string for an empty list, where first() would assert.
        if (dialog.exec() != QDialog::Accepted)
            return {};
        return dialog.selectedFiles().value(0);
    }

    QWidget* m_parent;
};

} // namespace

// Members are initialised in the order the header declares them: m_dialogs must be set before
// m_files and m_recorder, which are both built with it. The recorder is a QObject child of the
// module and is deleted as such; DataFiles and the own dialogs belong to unique pointers.
DataFilesModule::DataFilesModule(QWidget& window, const CaptureSession& capture, CaptureHost& host,
                                 WindowEvents& events, const DataFilesActions& actions)
    : QObject(&window), m_actions(actions), m_store(capture.store),
      m_ownDialogs(std::make_unique<QtFileDialogs>(&window)), m_dialogs(m_ownDialogs.get()),
      m_files(std::make_unique<DataFiles>(capture.window, capture.pipeline, host, m_dialogs)),
      m_recorder(new Recorder(capture.store, m_dialogs, this))
{
    setObjectName(QStringLiteral("DataFilesModule"));
    connectActions(events);
    showRecordingState();
}

// Defined here because the header only declares DataFiles and FileDialogs, and unique_ptr needs
// the whole types to delete them.
DataFilesModule::~DataFilesModule() = default;

void DataFilesModule::setFileDialogs(FileDialogs* dialogs)
{
    // The caller keeps ownership of dialogs. DataFiles and the recorder hold copies of the pointer
    // and must be told; the CSV command reads m_dialogs at each click and follows by itself.
    m_dialogs = dialogs ? dialogs : m_ownDialogs.get();
    m_files->setFileDialogs(m_dialogs);
    m_recorder->setFileDialogs(m_dialogs);
}

void DataFilesModule::connectActions(WindowEvents& events)
{
    const DataFilesActions& a = m_actions;
    connect(a.save, &QAction::triggered, this, [this] { m_files->Menu_Soubor_UlozitSSCClick(); });
    connect(a.open, &QAction::triggered, this, [this] { m_files->Menu_Soubor_OtevritSSCClick(); });
    connect(a.csv, &QAction::triggered, this,
            [this] { Menu_Soubor_ExportovatCSVClick(m_store, m_dialogs); });
    // Qt has already flipped the check mark of a checkable action when triggered arrives, so a
    // recording that did not start needs it put back. Setting it from code emits toggled but not
    // triggered, so this handler is not entered again.
    connect(a.record, &QAction::triggered, this, [this](bool checked) {
        // The check mark shows the outcome, also when the handler throws.
        struct ShowState
        {
            DataFilesModule* module;
            ~ShowState() { module->showRecordingState(); }
        } show{this};
        m_recorder->Menu_Soubor_ZaznamenavatPrubehClick(checked);
    });
    connect(m_recorder, &Recorder::stateChanged, this, &DataFilesModule::showRecordingState);
    // The store is closed when the window closes; the recording file is closed before it.
    connect(&events, &WindowEvents::formClosing, m_recorder, &Recorder::StopRecording);
    // After the drop has ended: the questions and messages are modal.
    connect(&events, &WindowEvents::filesDropped, this, &DataFilesModule::openDropped,
            Qt::QueuedConnection);
    a.open->setEnabled(true);
    a.record->setEnabled(true);
}

void DataFilesModule::openDropped(const QList<QUrl>& urls)
{
    // The count is tested first, so first() is not reached for an empty list.
    if (urls.size() != 1 || !urls.first().isLocalFile()) {
        MessageDialog(QStringLiteral("Do okna lze přetáhnout jen jeden soubor dat SSC (*.SSC)."),
                      MsgKind::Error, mbOk);
        return;
    }
    // Refused whenever the menu command is.
    if (!m_actions.open->isEnabled()) {
        MessageDialog(m_recorder->Recording()
                          ? QStringLiteral("Během zaznamenávání komunikace do souboru nelze "
                                           "otevřít soubor SSC.")
                          : QStringLiteral("Soubor SSC teď nelze otevřít (příkaz \"Otevřít "
                                           "soubor SSC\" není dostupný)."),
                      MsgKind::Error, mbOk);
        return;
    }
    m_files->OpenDroppedFile(urls.first().toLocalFile());
}

void DataFilesModule::loadCommandLine(const QStringList& params)
{
    Tim_LoadFileAfterStartTimer(params, *m_files, *m_recorder);
}

void DataFilesModule::showRecordingState()
{
    QAction* record = m_actions.record;
    const bool recording = m_recorder->Recording();
    record->setChecked(recording);
    record->setText(m_recorder->actionCaption());
    record->setToolTip(MessageText(m_recorder->actionHint()));
    record->setStatusTip(MessageText(m_recorder->actionHint()));
    // No data file can be opened while a recording runs.
    if (recording != m_shownRecording)
        m_actions.open->setEnabled(!recording);
    // Remembering the state shown limits the change above to a start or end of recording; a
    // repeated call leaves the open action as other code set it. The constructor's call, with no
    // recording running, compares false with false and changes nothing.
    m_shownRecording = recording;
}
