/*
 * Turns an escaped exception into a text report, a log entry and a mail. DescribeError extracts
 * type, message and throw address; BuildReport adds the program, user and sender details and lets
 * ErrorLocator translate the address into a source position. ReportLogText formats the finished
 * report for the log, while ExceptionMail works from the application object alone and attaches the
 * log file. Missing values become the Unknown or NotApplicable texts, so the formatting needs no
 * special cases for them.
 */
#include "diagnostics/core/ExceptionReport.h"

#include "base/core/Errors.h"
#include "base/core/ThrowSites.h"
#include "diagnostics/core/ComposeMail.h"
#include "diagnostics/core/TVOXApplication.h"

// Qt
#include <QFileInfo>
#include <QMetaObject>
#include <QObject>
// std
#include <cxxabi.h>
#include <typeinfo>

namespace {

QString typeName(const std::type_info& type)
{
    return Diag::Demangled(type.name());
}

// The direct base class of a class with single inheritance; "<N/A>" when it has none.
QString parentName(const std::type_info& type)
{
    if (const auto* single = dynamic_cast<const abi::__si_class_type_info*>(&type))
        return typeName(*single->__base_type);
    // The C++ ABI describes classes with several or virtual bases by this separate type; of their
    // bases only the first one listed is named.
    if (const auto* multiple = dynamic_cast<const abi::__vmi_class_type_info*>(&type);
        multiple && multiple->__base_count > 0)
        return typeName(*multiple->__base_info[0].__base_type);
    return Diag::NotApplicable();
}

// Gives the class with its parent in brackets, such as "std::out_of_range ( std::logic_error )".
QString typeText(const QString& name, const std::type_info& type)
{
    return name + QStringLiteral(" ( ") + parentName(type) + QStringLiteral(" )");
}

QString orUnknown(const QString& text)
{
    return text.isEmpty() ? Diag::Unknown() : text;
}

} // namespace

namespace Diag {

QString Unknown()
{
    return QStringLiteral("<Unknown>");
}

QString NotApplicable()
{
    return QStringLiteral("<N/A>");
}

// Rethrows the exception so that the catch clauses can sort it by type. The first matching clause
// wins, so specific types must stay above std::exception and the catch-all. The pointer must not
// be null, because std::rethrow_exception requires an exception. A silent abort sets only the flag
// and leaves the texts empty and the address 0.
ErrorDescription DescribeError(std::exception_ptr error)
{
    ErrorDescription d;
    try {
        std::rethrow_exception(error);
    } catch (const SilentAbort&) {
        d.silent = true;
    } catch (const SerScopeError& e) {
        d.type = typeText(e.className(), typeid(e));
        d.message = e.message();
        // The cast to const void* yields the start of the complete thrown object, even when e
        // refers to a base part that lies further inside it.
        d.address = ThrowAddress(dynamic_cast<const void*>(&e));
    } catch (const std::exception& e) {
        d.type = typeText(typeName(typeid(e)), typeid(e));
        d.message = QString::fromLocal8Bit(e.what());
        d.address = ThrowAddress(dynamic_cast<const void*>(&e));
    } catch (...) {
        // Nothing is bound to a name here, so the type comes from the C++ runtime, which may
        // return null for an exception that did not come from C++. The address stays 0 and the
        // position is then reported as unknown.
        const std::type_info* type = abi::__cxa_current_exception_type();
        d.type = type ? typeText(typeName(*type), *type) : Unknown();
        d.message = Unknown();
    }
    return d;
}

QString SenderClassChain(const QObject& sender)
{
    QStringList chain;
    for (const QMetaObject* m = sender.metaObject(); m; m = m->superClass())
        chain.append(QString::fromLatin1(m->className()));
    return chain.join(QStringLiteral(" > "));
}

ErrorLocator::ErrorLocator(const QString& mapFileName) : m_map(mapFileName) {}

bool ErrorLocator::available() const
{
    return m_map.loaded() || HasDebugInformation();
}

void ErrorLocator::locate(quint64 address, ExceptionReport& report) const
{
    // All four fields are preset so that every early return below leaves a complete report.
    report.sourceFile = report.line = report.className = report.routine = Unknown();
    if (address == 0)
        return;
    // A loaded map is the only source used: an address it does not cover stays unknown and is not
    // looked up in the debug information.
    if (m_map.loaded()) {
        const quint64 offset = TVOXMapFile::OffsetOf(address, ProgramLoadAddress());
        report.sourceFile = m_map.moduleAt(offset);
        // Line entries are stored per module, so the module has to be found first.
        report.line = m_map.lineAt(report.sourceFile, offset);
        SplitSymbol(m_map.symbolAt(offset), report.className, report.routine);
        return;
    }
    SourcePosition position;
    if (!DebugPosition(address, position))
        return;
    report.sourceFile = orUnknown(position.file);
    report.line = position.line > 0 ? QString::number(position.line) : Unknown();
    // A qualified C++ name is split at its last scope: "Conv::HexTextToValue".
    const qsizetype scope = position.function.lastIndexOf(QStringLiteral("::"));
    // A name without a scope, such as "main", gets "<N/A>" as its class; an empty name makes both
    // class and routine unknown.
    if (scope < 0) {
        SplitSymbol(orUnknown(position.function), report.className, report.routine);
        return;
    }
    report.className = position.function.left(scope);
    report.routine = position.function.mid(scope + 2);
}

void SplitSymbol(const QString& symbol, QString& className, QString& routine)
{
    // The unknown text has no dot, so without this test it would give "<N/A>" as the class instead
    // of "<Unknown>".
    if (symbol == Unknown()) {
        className = routine = Unknown();
        return;
    }
    // Only the first dot separates: "System.TObject.Create" gives the class "System" and the
    // routine "TObject.Create".
    const qsizetype dot = symbol.indexOf(QLatin1Char('.'));
    className = dot < 0 ? NotApplicable() : symbol.left(dot);
    routine = dot < 0 ? symbol : symbol.mid(dot + 1);
}

ExceptionReport BuildReport(const ErrorDescription& error, const QObject* sender,
                            const TVOXApplication& app, const ErrorLocator& locator)
{
    ExceptionReport r;
    r.type = error.type;
    r.message = error.message;
    // The address is padded to at least eight digits and longer ones are kept whole: 0x4a10
    // becomes "0x00004A10". The "0x" is added after toUpper so that its x stays lower case.
    r.address = error.address
                    ? QStringLiteral("0x") +
                          QStringLiteral("%1").arg(error.address, 8, 16, QLatin1Char('0')).toUpper()
                    : Unknown();
    r.application = app.title();
    r.path = app.exeName().toLower();
    r.version = app.version();
    r.time = DateTimeText(app.now());
    r.user = app.windows().userName;
    r.computer = app.windows().computerName;
    locator.locate(error.address, r);
    // A missing sender gives "<N/A>" in both fields, while a sender without an object name keeps
    // its class chain and gets "<Unknown>" as its name.
    if (sender) {
        r.senderClass = SenderClassChain(*sender);
        r.senderName = orUnknown(sender->objectName());
    } else {
        r.senderClass = r.senderName = NotApplicable();
    }
    return r;
}

QString ReportLogText(const ExceptionReport& r)
{
    // Each label below is 15 characters wide, so 15 blanks put the further lines of a message
    // under its first one. CrLf runs first because the replacement looks only for CR LF.
    const QString message = Info::CrLf(r.message).replace(
        QStringLiteral("\r\n"), QStringLiteral("\r\n") + QString(15, QLatin1Char(' ')));
    const std::pair<const char*, const QString*> fields[] = {
        {"Typ          : ", &r.type},        {"Soubor       : ", &r.sourceFile},
        {"Radek        : ", &r.line},        {"Trida        : ", &r.className},
        {"Funkce       : ", &r.routine},     {"Addresa      : ", &r.address},
        {"Trida odesil.: ", &r.senderClass}, {"Jmeno odesil.: ", &r.senderName},
        {"Zprava       : ", &message}};
    QString text;
    for (const auto& [label, value] : fields)
        text += QLatin1String(label) + *value + QStringLiteral("\r\n");
    return text;
}

MailRequest ExceptionMail(const TVOXApplication& app, const QString& note)
{
    const QString separator = Info::MailSeparator() + QStringLiteral("\r\n");
    QString body = QStringLiteral("Tento email byl vygenerovan na zaklade vznikle vyjimky v "
                                  "programu: ") +
                   app.titleAndVersion() + QStringLiteral("\r\n") + separator;
    // Without a note the heading and its closing separator are left out too, so two separators
    // never follow each other.
    if (!note.isEmpty())
        body += QStringLiteral("Strucny popis:\r\n") + Info::CrLf(note) +
                QStringLiteral("\r\n\r\n") + separator;
    body += QStringLiteral("Je prilozen soubor obsahujici informace o vznikle vyjimce.");
    MailRequest mail;
    mail.set(QStringLiteral("to"), Info::ReportAddress());
    mail.set(QStringLiteral("subject"),
             QStringLiteral("EXCEPTION: ") + QFileInfo(app.log().fileName()).fileName());
    mail.set(QStringLiteral("body"), body);
    // The mail carries the path of the file on disk, so log lines still held only in memory must
    // be saved before the mail program reads it.
    mail.set(QStringLiteral("attachment0"), app.log().fileName());
    return mail;
}

} // namespace Diag
