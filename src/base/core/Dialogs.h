#pragma once

// Qt
#include <QString>

// The program's message and input dialogs. Logic asks through these functions; the windows
// install the real dialogs at start and tests install scripted answers.
enum class MsgKind
{
    Warning,      // "Varování"
    Error,        // "Chyba"
    Information,  // "Informace"
    Confirmation, // "Potvrzení"
    Custom        // application title, no icon
};

// In display order.
enum MsgButton : int
{
    mbNone = 0,
    mbYes = 0x1,     // "&Ano"
    mbNo = 0x2,      // "&Ne"
    mbOk = 0x4,      // "&Ok"
    mbCancel = 0x8,  // "&Storno"
    mbAbort = 0x10,  // "Př&erušit"
    mbRetry = 0x20,  // "&Opakovat"
    mbIgnore = 0x40, // "&Ignorovat"
    mbAll = 0x80,    // "&Vše"
    mbHelp = 0x100   // "&Pomoc"
};
using MsgButtons = int;

class DialogProvider
{
public:
    virtual ~DialogProvider() = default;
    // caption is never empty: the kind's caption or one given by the caller.
    virtual MsgButton message(const QString& text, MsgKind kind, MsgButtons buttons,
                              const QString& caption) = 0;
    // Returns true for "&Ok"; value holds the preset text on entry and the typed text on exit.
    virtual bool input(const QString& caption, const QString& prompt, QString& value) = 0;
};

// The provider is not owned. Without one, every question is answered as by the Esc key.
void SetDialogProvider(DialogProvider* provider);
[[nodiscard]] DialogProvider* CurrentDialogProvider();

// An empty caption gives the kind's caption (KindCaption).
MsgButton MessageDialog(const QString& text, MsgKind kind, MsgButtons buttons,
                        const QString& caption = QString());
bool InputDialog(const QString& caption, const QString& prompt, QString& value);

// The answer of the Esc key: "&Storno" when present, otherwise the first button in display
// order whose answer is no, OK or abort; mbNone when there is none.
[[nodiscard]] MsgButton EscapeButton(MsgButtons buttons);
// Button captions in display order, and the kinds' captions.
[[nodiscard]] QString ButtonCaption(MsgButton button);
[[nodiscard]] QString KindCaption(MsgKind kind);
// "\r\n" in quoted messages is a line break.
[[nodiscard]] QString MessageText(const QString& text);
