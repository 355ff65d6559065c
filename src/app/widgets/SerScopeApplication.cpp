#include "app/widgets/SerScopeApplication.h"

#include "app/core/Application.h"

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
