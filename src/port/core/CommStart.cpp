/*
 * Holds the command line's wishes and the start-up's outcome for the whole process and finds a
 * profile section by name.
 */
#include "port/core/CommStart.h"

#include "base/core/Conversions.h"
#include "base/core/IniFile.h"

namespace {
// A static inside a function is built at the first call, so use does not depend on the order in
// which files are initialised.
CommStartOptions& options()
{
    static CommStartOptions current;
    return current;
}
PortStartState& state()
{
    static PortStartState current = PortStartState::Closed;
    return current;
}
} // namespace

namespace CommStart {

void SetOptions(const CommStartOptions& o)
{
    options() = o;
}

const CommStartOptions& Options()
{
    return options();
}

void SetState(PortStartState s)
{
    state() = s;
}

PortStartState State()
{
    return state();
}

QString FindProfile(const IniFile& profiles, const QString& name)
{
    // Compared as the profile list compares names.
    const QString upper = Conv::CzechUpperCase(name);
    // The first match wins and is returned as the file spells it; an empty name matches nothing.
    for (const QString& section : profiles.sections()) {
        if (!section.isEmpty() && Conv::CzechUpperCase(section) == upper)
            return section;
    }
    return {};
}

} // namespace CommStart
