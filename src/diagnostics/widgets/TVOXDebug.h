#pragma once

#include "base/core/Application.h"
#include "diagnostics/core/ExceptionReport.h"

// Qt
#include <QObject>
#include <QPointer>
// std
#include <functional>

class TfmVOXException;
class TfmVOXLog;
class TVOXApplication;

// The program-wide handler of errors that escape an event handler: logs the report and shows
// it in the exception dialog. Installed for its lifetime, putting back the previous handler.
class TVOXDebug : public QObject
{
    Q_OBJECT
public:
    explicit TVOXDebug(TVOXApplication& app, QObject* parent = nullptr);
    ~TVOXDebug() override;

    [[nodiscard]] static TVOXDebug* instance();

    void handle(std::exception_ptr error, QObject* sender);
    // From now on errors are shown in a plain error box instead of the dialog.
    void setClosingDown() { m_closingDown = true; }
    [[nodiscard]] const Diag::ErrorLocator& locator() const { return m_locator; }

    // How the dialog is shown; tests answer it themselves. Default: modal.
    std::function<void(TfmVOXException&)> showModal;

private:
    void showDialog(const ExceptionReport& report);
    void showLog();
    void reportOwnError(const QString& what, std::exception_ptr error);
    [[nodiscard]] bool closingDown() const;

    TVOXApplication& m_app;
    Diag::ErrorLocator m_locator;
    App::EscapedErrorHandler m_previous;
    QPointer<TfmVOXLog> m_logWindow;
    bool m_closingDown = false;
};
