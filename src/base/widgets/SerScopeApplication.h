#pragma once

// Qt
#include <QApplication>

// The program's application object: every exception that escapes an event handler is caught
// here and handed to the program's error report, so none crosses the event loop.
class SerScopeApplication : public QApplication
{
    Q_OBJECT
public:
    SerScopeApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};
