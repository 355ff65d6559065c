#include "base/core/ThrowSites.h"

// Qt
#include <QFileInfo>
#include <QRegularExpression>
// std
#include <array>
#include <cstdlib>
#include <cxxabi.h>
#include <dlfcn.h>
#include <typeinfo>
// GCC's libbacktrace
#include <backtrace.h>

namespace {

struct ThrowSite
{
    const void* object = nullptr;
    quint64 address = 0;
};
thread_local std::array<ThrowSite, 8> t_sites;
thread_local std::size_t t_next = 0;

void recordThrow(const void* object, quint64 address) noexcept
{
    t_sites[t_next % t_sites.size()] = ThrowSite{object, address};
    ++t_next;
}

void ignoreError(void*, const char*, int) {}

backtrace_state* debugState()
{
    static backtrace_state* state = backtrace_create_state(nullptr, 1, ignoreError, nullptr);
    return state;
}

int takeFirstFrame(void* data, uintptr_t, const char* file, int line, const char* function)
{
    auto& out = *static_cast<Diag::SourcePosition*>(data);
    if (file)
        out.file = QFileInfo(QString::fromUtf8(file)).fileName();
    out.line = file ? line : 0;
    if (function)
        out.function = Diag::FunctionNameWithoutParameters(Diag::Demangled(function));
    return 1; // the innermost (possibly inlined) function is where it happened
}

void takeSymbol(void* data, uintptr_t, const char* symbol, uintptr_t, uintptr_t)
{
    if (symbol)
        *static_cast<QString*>(data) = Diag::FunctionNameWithoutParameters(Diag::Demangled(symbol));
}

// Index just past the bracketed group that ends at end-1 (scanning backwards), or -1.
qsizetype openingBracket(const QString& text, qsizetype end)
{
    int depth = 0;
    for (qsizetype i = end - 1; i >= 0; --i) {
        const QChar c = text.at(i);
        if (c == u')' || c == u'>' || c == u']')
            ++depth;
        else if ((c == u'(' || c == u'<' || c == u'[') && --depth == 0)
            return i;
    }
    return -1;
}

} // namespace

extern "C" {
[[noreturn]] void __real___cxa_throw(void* object, std::type_info* type, void (*destroy)(void*));

// Every throw of the program's own code comes here first (-Wl,--wrap=__cxa_throw).
[[noreturn]] void __wrap___cxa_throw(void* object, std::type_info* type, void (*destroy)(void*))
{
    recordThrow(object, quint64(reinterpret_cast<quintptr>(__builtin_return_address(0))));
    __real___cxa_throw(object, type, destroy);
}
}

namespace Diag {

QString Demangled(const char* name)
{
    if (!name)
        return {};
    int status = 0;
    char* text = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    const QString result = status == 0 && text ? QString::fromUtf8(text) : QString::fromUtf8(name);
    std::free(text);
    return result;
}

quint64 ThrowAddress(const void* errorObject)
{
    for (std::size_t i = 1; i <= t_sites.size(); ++i) {
        const ThrowSite& site = t_sites[(t_next - i) % t_sites.size()];
        if (site.object == errorObject && errorObject)
            return site.address;
    }
    return 0;
}

quint64 ProgramLoadAddress()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&ProgramLoadAddress), &info) == 0)
        return 0;
    return quint64(reinterpret_cast<quintptr>(info.dli_fbase));
}

bool HasDebugInformation()
{
    static const bool present = [] {
        SourcePosition probe;
        return DebugPosition(quint64(reinterpret_cast<quintptr>(&HasDebugInformation)), probe) &&
               probe.line > 0;
    }();
    return present;
}

bool DebugPosition(quint64 address, SourcePosition& out)
{
    out = SourcePosition();
    backtrace_state* state = debugState();
    if (!state || address == 0)
        return false;
    // A return address points after the call; the call itself is one byte before.
    const uintptr_t pc = uintptr_t(address - 1);
    backtrace_pcinfo(state, pc, takeFirstFrame, ignoreError, &out);
    // The debug information may name a function without its class and namespace; the symbol
    // table names the outermost function at the address in full.
    QString symbol;
    backtrace_syminfo(state, pc, takeSymbol, ignoreError, &symbol);
    if (out.function.isEmpty() || (!out.function.contains(QLatin1String("::")) &&
                                   symbol.endsWith(QLatin1String("::") + out.function)))
        out.function = symbol;
    return !out.function.isEmpty() || out.line > 0;
}

QString FunctionNameWithoutParameters(const QString& demangled)
{
    QString name = demangled.trimmed();
    // Copies made by the optimiser: "f(int) [clone .cold]", "[clone .constprop.0]".
    static const QRegularExpression clones(QStringLiteral("( \\[clone [^\\]]*\\])+$"));
    name.remove(clones);
    for (const QLatin1String qualifier :
         {QLatin1String(" const"), QLatin1String(" volatile"), QLatin1String(" &&"),
          QLatin1String(" &"), QLatin1String(" noexcept")}) {
        if (name.endsWith(qualifier))
            name.chop(qualifier.size());
    }
    if (name.endsWith(u')')) {
        const qsizetype open = openingBracket(name, name.size());
        if (open > 0)
            name.truncate(open);
    }
    // A template function's name starts with its return type: keep what follows the last
    // blank outside brackets.
    int depth = 0;
    for (qsizetype i = name.size() - 1; i >= 0; --i) {
        const QChar c = name.at(i);
        if (c == u')' || c == u'>' || c == u']' || c == u'}')
            ++depth;
        else if (c == u'(' || c == u'<' || c == u'[' || c == u'{')
            --depth;
        else if (c == u' ' && depth == 0 && !name.left(i).endsWith(QLatin1String("operator")))
            return name.mid(i + 1);
    }
    return name;
}

} // namespace Diag
