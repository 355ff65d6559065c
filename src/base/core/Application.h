#pragma once

// Qt
#include <QtGlobal>
// std
#include <exception>
#include <functional>

class QObject;

namespace App {

// Receives every error that escapes an event handler, with the object that received the event
// (null when there is none). Called on the user-interface thread.
using EscapedErrorHandler = std::function<void(std::exception_ptr error, QObject* receiver)>;

// Installs the program-wide handler and returns the previous one (to be put back later).
EscapedErrorHandler SetEscapedErrorHandler(EscapedErrorHandler handler);
// Hands an error to the installed handler; without one it is written to the debug output.
// Never throws.
void ReportEscapedError(std::exception_ptr error, QObject* receiver) noexcept;

// Names the application "Serialscope" (task bar) and its desktop entry "serscope". No display
// name is set: X11 and Wayland would append it to every window's caption.
void SetApplicationTitle();

// Qt's own texts (standard dialogs and buttons) in Czech, from Qt's translations
// (QLibraryInfo::TranslationsPath). Returns false when they are not installed.
bool InstallQtTranslation();

} // namespace App
