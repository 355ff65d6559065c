/*
 * Creates the floating windows and their buttons; a new window stays hidden, and its first showing
 * also sizes and centres it.
 */
#include "protocols/widgets/ToolWindows.h"

// Qt
#include <QBoxLayout>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QVariant>

QWidget* NewToolWindow(QWidget* owner, const char* name, const QString& caption, QObject* filter)
{
    auto* window = new QWidget(owner, Qt::Tool);
    window->setObjectName(QLatin1String(name));
    window->setWindowTitle(caption);
    if (filter)
        window->installEventFilter(filter);
    return window;
}

void ShowToolWindow(QWidget* window)
{
    // The flag is a dynamic property kept on the window itself; until it is set it reads as false.
    if (!window->property("placed").toBool()) {
        // Centring subtracts the middle of the window's own rectangle, so its size must be settled
        // first.
        window->adjustSize();
        MoveToScreenCentre(window);
        window->setProperty("placed", true);
    }
    window->show();
    window->raise();
    window->activateWindow();
}

void MoveToScreenCentre(QWidget* window)
{
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - window->rect().center());
}

QPushButton* AddButton(QBoxLayout* row, QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    row->addWidget(b);
    return b;
}
