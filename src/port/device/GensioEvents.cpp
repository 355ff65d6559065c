/*
 * Sets up gensio's event handling once, on the first call, and hands the same pointer to every
 * caller, a null from a failed setup included.
 */
#include "port/device/GensioEvents.h"

// Qt
#include <QLoggingCategory>
// std
#include <csignal>
#include <cstdarg>
#include <cstdio>
// gensio
#include <gensio/gensio.h>

namespace {

Q_LOGGING_CATEGORY(lcNet, "serscope.port.net")

void logGensio(gensio_os_funcs*, gensio_log_levels level, const char* format, va_list args)
{
    // A longer message is cut to 511 characters.
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    qCDebug(lcNet) << gensio_log_level_to_str(level) << text;
}

void ignoreWakeSignal(int) {}

} // namespace

gensio_os_funcs* GensioEvents()
{
    static gensio_os_funcs* const funcs = [] {
        struct sigaction action = {};
        // The default action of the wake signal would end the process, so it is replaced before
        // gensio is set up; a handler already installed is left alone.
        if (::sigaction(GENSIO_DEF_WAKE_SIG, nullptr, &action) == 0 &&
            action.sa_handler == SIG_DFL) {
            action = {};
            action.sa_handler = ignoreWakeSignal;
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_RESTART;
            ::sigaction(GENSIO_DEF_WAKE_SIG, &action, nullptr);
        }
        gensio_os_funcs* o = nullptr;
        if (gensio_default_os_hnd(GENSIO_DEF_WAKE_SIG, &o) != 0)
            return static_cast<gensio_os_funcs*>(nullptr);
        gensio_os_funcs_set_vlog(o, logGensio);
        return o;
    }();
    return funcs;
}
