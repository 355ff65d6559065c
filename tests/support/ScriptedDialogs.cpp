/*
 * Takes the place of the current dialog provider, answers from queues the test fills, and puts the
 * previous provider back on destruction, so nested instances must end in reverse order.
 */
#include "support/ScriptedDialogs.h"

ScriptedDialogs::ScriptedDialogs() : m_previous(CurrentDialogProvider())
{
    SetDialogProvider(this);
}

ScriptedDialogs::~ScriptedDialogs()
{
    SetDialogProvider(m_previous);
}

MsgButton ScriptedDialogs::message(const QString& text, MsgKind kind, MsgButtons buttons,
                                   const QString& caption)
{
    asked.append(Asked{text, kind, buttons, caption});
    if (m_answers.isEmpty())
        return EscapeButton(buttons);
    return m_answers.takeFirst();
}

bool ScriptedDialogs::input(const QString& caption, const QString& prompt, QString& value)
{
    prompts.append(caption + QStringLiteral(": ") + prompt);
    if (m_inputIndex >= m_inputs.size())
        return false;
    // A cancelled entry uses up its place too: after type("a") and cancelInput(), m_cancel holds
    // 1, so the second call returns false.
    const qsizetype i = m_inputIndex++;
    if (m_cancel.contains(i))
        return false;
    value = m_inputs.at(i);
    return true;
}
