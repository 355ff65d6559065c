#pragma once

// Qt
#include <QList>
#include <QObject>
#include <QUrl>

// The main window's moments that the modules act on. Owned and emitted by the main window;
// the modules only connect to it.
class WindowEvents : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    // The start-up version check found a new version: the news must be shown.
    void newsDue();
    // The pause action switched the panels; the capture is paused or runs again.
    void pausedChanged(bool paused);
    // The clear action emptied the capture (mark, block and found text are gone).
    void captureCleared();
    // The clear action while the terminal view is shown: only the terminal text is cleared.
    void terminalClearRequested();
    // The exit goes on: the port is closed now.
    void closingDown();
    // The main window closes: other windows close, the port closes (errors ignored).
    void formClosing();
    // Files were dropped onto the main window.
    void filesDropped(const QList<QUrl>& urls);
};
