#pragma once

#include "diagnostics/core/TVOXMapFile.h"

// Qt
#include <QString>
// std
#include <exception>

class MailRequest;
class QObject;
class TVOXApplication;

// The report of one error that escaped an event handler; every field is text, "<Unknown>"
// where the value is unknown and "<N/A>" where it does not apply.
struct ExceptionReport
{
    QString type; // "EInOutError ( SerScopeError )"
    QString message;
    QString address;     // "0x" + upper-case hex digits
    QString application; // title of the diagnostics
    QString path;        // program file, lower case
    QString version;
    QString time;
    QString user;
    QString computer;
    QString sourceFile;
    QString line;
    QString className;
    QString routine;
    QString senderClass; // "QPushButton > QAbstractButton > QWidget > QObject"
    QString senderName;
};

namespace Diag {

[[nodiscard]] QString Unknown();       // "<Unknown>"
[[nodiscard]] QString NotApplicable(); // "<N/A>"

// What escaped: its class, its message and the address it was raised at (0 when unknown).
struct ErrorDescription
{
    bool silent = false; // a silent abort, which the report ignores
    QString type;
    QString message;
    quint64 address = 0;
};
[[nodiscard]] ErrorDescription DescribeError(std::exception_ptr error);

// The object's class and all its ancestors, joined by " > ".
[[nodiscard]] QString SenderClassChain(const QObject& sender);

// Where an address lies in the program: from the symbol map beside the program when it could
// be loaded, otherwise from the program's debug information.
class ErrorLocator
{
public:
    explicit ErrorLocator(const QString& mapFileName);
    [[nodiscard]] bool mapLoaded() const { return m_map.loaded(); }
    // True when positions can be found at all.
    [[nodiscard]] bool available() const;
    // Fills source file, line, class and routine ("<Unknown>" for what is not found).
    void locate(quint64 address, ExceptionReport& report) const;

private:
    TVOXMapFile m_map;
};

// A symbol "Class.Routine" split at its first ".": without one the class is "<N/A>".
void SplitSymbol(const QString& symbol, QString& className, QString& routine);

// The report of an error; sender is the object that received the event (may be null).
[[nodiscard]] ExceptionReport BuildReport(const ErrorDescription& error, const QObject* sender,
                                          const TVOXApplication& app, const ErrorLocator& locator);
// The text of the report's log entry ("Typ          : ..." up to "Zprava       : ...").
[[nodiscard]] QString ReportLogText(const ExceptionReport& report);
// The mail that sends the day's log to the maker, with the user's note when there is one.
[[nodiscard]] MailRequest ExceptionMail(const TVOXApplication& app, const QString& note);

} // namespace Diag
