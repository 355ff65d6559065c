/*
 * Keeps one program-wide handler for errors that escape event handling, and sets up the
 * application's identity and Qt's Czech texts. A reported error goes to the handler held by
 * current(), or to the debug output while none is set.
 */
#include "base/core/Application.h"

#include "base/core/Errors.h"

// Qt
#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
// std
#include <utility>

namespace App {

namespace {
EscapedErrorHandler& current()
{
    // Constructed on first use, so it exists however early a handler is set or an error reported.
    static EscapedErrorHandler handler;
    return handler;
}

void writeToDebugOutput(std::exception_ptr error)
{
    try {
        // Rethrowing is how the type held by an exception_ptr is found. Clauses are tried in
        // order, so the specific type stands before the general ones.
        std::rethrow_exception(error);
    } catch (const SerScopeError& e) {
        qCritical().noquote() << e.className() << e.message();
    } catch (const std::exception& e) {
        qCritical() << e.what();
    } catch (...) {
        qCritical() << "Unknown error";
    }
}
} // namespace

EscapedErrorHandler SetEscapedErrorHandler(EscapedErrorHandler handler)
{
    return std::exchange(current(), std::move(handler));
}

void ReportEscapedError(std::exception_ptr error, QObject* receiver) noexcept
{
    try {
        if (current())
            current()(error, receiver);
        else
            writeToDebugOutput(error);
    } catch (...) {
        // An exception leaving this noexcept function would terminate the program, so one thrown
        // by the handler ends here.
        qCritical() << "Error while reporting an error";
    }
}

void SetApplicationTitle()
{
    QCoreApplication::setApplicationName(QStringLiteral("Serialscope"));
    // The installed desktop entry serscope.desktop, whose icon the windows show.
    QGuiApplication::setDesktopFileName(QStringLiteral("serscope"));
}

bool InstallQtTranslation()
{
    auto* translator = new QTranslator(QCoreApplication::instance());
    // The program speaks Czech whatever the system's language.
    if (!translator->load(QLocale(QLocale::Czech, QLocale::Czechia), QStringLiteral("qt"),
                          QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        // Otherwise its parent, the application object, would keep the unused translator until it
        // is destroyed itself.
        delete translator;
        return false;
    }
    return true;
}

} // namespace App
