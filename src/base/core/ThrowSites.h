#pragma once

// Qt
#include <QString>

// Where the program's own errors were raised. Every throw in the program's code passes
// through a recorder (the linker wraps __cxa_throw) that keeps, per thread, the code address
// of the last few throw sites by error object; the program's debug information turns an
// address into its source file, line and function.
namespace Diag {

struct SourcePosition
{
    QString file;     // without folder
    int line = 0;     // 0 when unknown
    QString function; // qualified name without parameters, such as "THlavni::FormCreate"
};

// The address in the code that threw the error object; 0 when not recorded.
[[nodiscard]] quint64 ThrowAddress(const void* errorObject);
// The address the program's file is loaded at.
[[nodiscard]] quint64 ProgramLoadAddress();
// True when the program carries debug information that resolves its own code.
[[nodiscard]] bool HasDebugInformation();
// Resolves an address of the program's code; false when nothing is known about it.
bool DebugPosition(quint64 address, SourcePosition& out);
// A compiler's symbol or type name in readable form; the name itself when it cannot be
// demangled, empty for null.
[[nodiscard]] QString Demangled(const char* name);
// "ns::Class::method(int) const" -> "ns::Class::method"; return types of templates dropped.
[[nodiscard]] QString FunctionNameWithoutParameters(const QString& demangled);

} // namespace Diag
