/*
 * Takes the place of the current dialog provider on construction, prints and logs what would have
 * been shown, and puts the previous provider back on destruction. Nested instances must therefore
 * end in reverse order of creation.
 */
#include "base/core/HeadlessDialogs.h"

#include "base/core/Log.h"

// std
#include <cstdio>

HeadlessDialogs::HeadlessDialogs(Output output)
    : m_output(std::move(output)), m_previous(CurrentDialogProvider())
{
    if (!m_output) {
        m_output = [](const QByteArray& lines) {
            std::fwrite(lines.constData(), 1, size_t(lines.size()), stderr);
            std::fflush(stderr);
        };
    }
    SetDialogProvider(this);
}

HeadlessDialogs::~HeadlessDialogs()
{
    SetDialogProvider(m_previous);
}

MsgButton HeadlessDialogs::message(const QString& text, MsgKind kind, MsgButtons buttons,
                                   const QString& caption)
{
    report(caption, text, kind == MsgKind::Error || kind == MsgKind::Warning);
    return EscapeButton(buttons);
}

bool HeadlessDialogs::input(const QString& caption, const QString& prompt, QString& value)
{
    report(caption, prompt + QStringLiteral(" (bez odpovědi: ") + value + QLatin1Char(')'), false);
    return false;
}

void HeadlessDialogs::report(const QString& caption, const QString& text, bool error)
{
    // Both texts go in with one arg() call, so a "%1" inside a message is not taken for a
    // placeholder. The log below gets the text without its caption.
    m_output(QStringLiteral("SerScope: %1: %2\n").arg(caption, MessageText(text)).toUtf8());
    Diag::Log(error ? LogKind::Error : LogKind::Info, text);
}
