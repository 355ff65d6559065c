#include "base/widgets/SerScopeApplication.h"

#include "base/core/Application.h"

SerScopeApplication::SerScopeApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool SerScopeApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        // A close whose handler failed is not carried out, so the window stays open.
        if (event->type() == QEvent::Close)
            event->ignore();
        App::ReportEscapedError(std::current_exception(), receiver);
    }
    return true; // the event was delivered; its handler failed and was reported
}
