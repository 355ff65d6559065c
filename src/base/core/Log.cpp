/*
 * Passes log messages to one process-wide sink; until one is set, messages are dropped. Setting a
 * sink returns the previous one, so a caller can restore it.
 */
#include "base/core/Log.h"

// std
#include <utility>

namespace {
Diag::LogSink& sink()
{
    static Diag::LogSink installed;
    return installed;
}
} // namespace

Diag::LogSink Diag::SetLogSink(LogSink newSink)
{
    return std::exchange(sink(), std::move(newSink));
}

void Diag::Log(LogKind kind, const QString& text)
{
    if (const LogSink& current = sink())
        current(kind, text);
}
