/*
 * Routes the program's questions to one installed provider and supplies the captions and default
 * answers around it. MessageDialog and InputDialog look the provider up on each call, so
 * installing another one takes effect with the next question. With none installed, a message gets
 * the answer EscapeButton picks and an input counts as cancelled.
 */
#include "base/core/Dialogs.h"

namespace {
DialogProvider*& provider()
{
    static DialogProvider* current = nullptr;
    return current;
}
} // namespace

void SetDialogProvider(DialogProvider* p)
{
    provider() = p;
}

DialogProvider* CurrentDialogProvider()
{
    return provider();
}

MsgButton MessageDialog(const QString& text, MsgKind kind, MsgButtons buttons,
                        const QString& caption)
{
    if (DialogProvider* p = provider())
        return p->message(text, kind, buttons, caption.isEmpty() ? KindCaption(kind) : caption);
    return EscapeButton(buttons);
}

bool InputDialog(const QString& caption, const QString& prompt, QString& value)
{
    if (DialogProvider* p = provider())
        return p->input(caption, prompt, value);
    // value keeps its preset text here.
    return false;
}

// mbCancel wins wherever it stands: 0xB (yes, no, cancel) gives mbCancel. Otherwise b doubles from
// 0x1 to 0x100: 0x3 passes over mbYes and gives mbNo, while 0x21 (yes, retry) gives mbNone.
MsgButton EscapeButton(MsgButtons buttons)
{
    if (buttons & mbCancel)
        return mbCancel;
    for (int b = mbYes; b <= mbHelp; b <<= 1) {
        if ((buttons & b) && (b == mbNo || b == mbOk || b == mbAbort))
            return MsgButton(b);
    }
    return mbNone;
}

QString ButtonCaption(MsgButton button)
{
    switch (button) {
    case mbYes:
        return QStringLiteral("&Ano");
    case mbNo:
        return QStringLiteral("&Ne");
    case mbOk:
        return QStringLiteral("&Ok");
    case mbCancel:
        return QStringLiteral("&Storno");
    case mbAbort:
        return QStringLiteral("Př&erušit");
    case mbRetry:
        return QStringLiteral("&Opakovat");
    case mbIgnore:
        return QStringLiteral("&Ignorovat");
    case mbAll:
        return QStringLiteral("&Vše");
    case mbHelp:
        return QStringLiteral("&Pomoc");
    case mbNone:
        break;
    }
    return {};
}

QString KindCaption(MsgKind kind)
{
    switch (kind) {
    case MsgKind::Warning:
        return QStringLiteral("Varování");
    case MsgKind::Error:
        return QStringLiteral("Chyba");
    case MsgKind::Information:
        return QStringLiteral("Informace");
    case MsgKind::Confirmation:
        return QStringLiteral("Potvrzení");
    case MsgKind::Custom:
        break;
    }
    return QStringLiteral("Serialscope");
}

QString MessageText(const QString& text)
{
    // Works on a copy; a lone "\r" stays as it is.
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return out;
}
