/*
 * Takes over errors that escape event handlers for as long as the object lives. handle describes
 * the error, builds and logs a report, then shows it in the exception dialog, or in a plain
 * message box once the program is closing. Failures on the way are caught and reported by
 * reportOwnError. The log window opened from the dialog belongs to that dialog and is tracked by a
 * guarded pointer.
 */
#include "diagnostics/widgets/TVOXDebug.h"

#include "base/core/AppDir.h"
#include "base/core/Dialogs.h"
#include "diagnostics/core/TVOXApplication.h"
#include "diagnostics/widgets/TfmVOXException.h"
#include "diagnostics/widgets/TfmVOXLog.h"

// Qt
#include <QApplication>
#include <QFileInfo>

namespace {
// Set by the constructor and cleared by the destructor; it does not own the object.
TVOXDebug* g_instance = nullptr;

QString mapFileName(const TVOXApplication& app)
{
    return App::PathIgnoringCase(app.exeDir(), QFileInfo(app.exeName()).completeBaseName() +
                                                   QStringLiteral(".map"));
}
} // namespace

TVOXDebug::TVOXDebug(TVOXApplication& app, QObject* parent)
    : QObject(parent), showModal([](TfmVOXException& dialog) { dialog.exec(); }), m_app(app),
      m_locator(mapFileName(app))
{
    // The lambda holds this, so the destructor has to put the previous handler back.
    m_previous = App::SetEscapedErrorHandler(
        [this](std::exception_ptr error, QObject* sender) { handle(error, sender); });
    if (QCoreApplication* qapp = QCoreApplication::instance())
        connect(qapp, &QCoreApplication::aboutToQuit, this, &TVOXDebug::setClosingDown);
    g_instance = this;
}

TVOXDebug::~TVOXDebug()
{
    // Restored first, so that an error during the rest of the destruction no longer arrives here.
    App::SetEscapedErrorHandler(std::move(m_previous));
    // Null when the report that owned the window has already deleted it.
    delete m_logWindow;
    if (g_instance == this)
        g_instance = nullptr;
}

TVOXDebug* TVOXDebug::instance()
{
    return g_instance;
}

bool TVOXDebug::closingDown() const
{
    return m_closingDown || QCoreApplication::closingDown();
}

void TVOXDebug::handle(std::exception_ptr error, QObject* sender)
{
    // Declared outside the try block so that whatever was filled in before a failure can still be
    // shown.
    ExceptionReport report;
    try {
        const Diag::ErrorDescription description = Diag::DescribeError(error);
        if (description.silent)
            return;
        report = Diag::BuildReport(description, sender, m_app, m_locator);
        m_app.log().add(LogKind::Exception, Diag::ReportLogText(report), true);
    } catch (...) {
        // A report that cannot be built or logged is still shown as far as it goes.
    }
    try {
        if (closingDown()) {
            MessageDialog(report.message, MsgKind::Error, mbOk,
                          QGuiApplication::applicationDisplayName());
            m_app.log().add(LogKind::Error, report.message, true);
            return;
        }
        // A failing dialog is reported here; the outer block covers the closing branch and a
        // failure of this report itself.
        try {
            showDialog(report);
        } catch (...) {
            reportOwnError(QStringLiteral("Error on displaying Exception :"),
                           std::current_exception());
        }
    } catch (...) {
        reportOwnError(QStringLiteral("Error on processing Exception : "),
                       std::current_exception());
    }
}

void TVOXDebug::showDialog(const ExceptionReport& report)
{
    QWidget* parent = QApplication::activeWindow();
    TfmVOXException dialog(
        m_app, m_locator.available(), [this] { showLog(); }, parent);
    dialog.fill(report);
    // Saved before the modal call, which returns only after the user closes the dialog.
    m_app.log().save();
    showModal(dialog);
}

void TVOXDebug::showLog()
{
    if (!m_app.log().enabled())
        return;
    // A window of the open report: the modal report would block a window of its own. An
    // earlier report's log window goes with that report (it may be this report's parent).
    QWidget* report = QApplication::activeModalWidget();
    if (!m_logWindow || m_logWindow->parentWidget() != report)
        m_logWindow = new TfmVOXLog(report);
    m_logWindow->showLog(m_app.log(), m_app.title());
}

void TVOXDebug::reportOwnError(const QString& what, std::exception_ptr error)
{
    // Logged before the box appears, so the entry does not depend on the box being shown.
    const QString text = what + QStringLiteral("\r\n\r\n") + Diag::DescribeError(error).message;
    m_app.log().add(LogKind::Info, text, true);
    MessageDialog(text, MsgKind::Custom, mbOk);
}
