#pragma once

#include "base/core/Dialogs.h"

// The program's message and input dialogs as real windows.
class WidgetDialogs : public DialogProvider
{
public:
    MsgButton message(const QString& text, MsgKind kind, MsgButtons buttons,
                      const QString& caption) override;
    bool input(const QString& caption, const QString& prompt, QString& value) override;
};
