#pragma once

#include "base/core/Dialogs.h"

// std
#include <functional>

// The program's dialogs in a run without a window: nothing opens. Every message goes to the
// standard error output and the application log, and is answered as by the Esc key ("&Storno"
// where offered, else "&Ne", "&Ok" or "Př&erušit"); an input is cancelled, so its preset stays.
// Installed for its lifetime.
class HeadlessDialogs : public DialogProvider
{
public:
    // Receives each message as one or more lines; standard error output by default.
    using Output = std::function<void(const QByteArray& lines)>;
    explicit HeadlessDialogs(Output output = {});
    ~HeadlessDialogs() override;
    HeadlessDialogs(const HeadlessDialogs&) = delete;
    HeadlessDialogs& operator=(const HeadlessDialogs&) = delete;

    MsgButton message(const QString& text, MsgKind kind, MsgButtons buttons,
                      const QString& caption) override;
    bool input(const QString& caption, const QString& prompt, QString& value) override;

private:
    void report(const QString& caption, const QString& text, bool error);

    Output m_output;
    DialogProvider* m_previous;
};
