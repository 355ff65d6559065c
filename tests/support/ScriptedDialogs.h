#pragma once

#include "base/core/Dialogs.h"

// Qt
#include <QList>
#include <QStringList>

// Answers the program's questions from a script and records what was asked. Installed for
// its lifetime. An unscripted question is answered as by the Esc key.
class ScriptedDialogs : public DialogProvider
{
public:
    struct Asked
    {
        QString text;
        MsgKind kind;
        MsgButtons buttons;
        QString caption;
    };

    ScriptedDialogs();
    ~ScriptedDialogs() override;

    void answer(MsgButton button) { m_answers.append(button); }
    void type(const QString& text) { m_inputs.append(text); } // input answered with "&Ok"
    void cancelInput()
    {
        m_inputs.append(QString());
        m_cancel.append(m_inputs.size() - 1);
    }

    MsgButton message(const QString& text, MsgKind kind, MsgButtons buttons,
                      const QString& caption) override;
    bool input(const QString& caption, const QString& prompt, QString& value) override;

    QList<Asked> asked;
    QStringList prompts;

private:
    QList<MsgButton> m_answers;
    QStringList m_inputs;
    QList<qsizetype> m_cancel;
    qsizetype m_inputIndex = 0;
    DialogProvider* m_previous;
};
