#pragma once

// Qt
#include <QString>

class QBoxLayout;
class QObject;
class QPushButton;
class QWidget;

// The floating tool windows of the protocol window and their buttons.

// A hidden tool window over owner; filter (may be null) watches its events.
[[nodiscard]] QWidget* NewToolWindow(QWidget* owner, const char* name, const QString& caption,
                                     QObject* filter);
// Shown and activated: centred on the screen the first time, afterwards where the user left it.
void ShowToolWindow(QWidget* window);
void MoveToScreenCentre(QWidget* window);
// A named push button appended to a row of buttons; Enter does not press it.
QPushButton* AddButton(QBoxLayout* row, QWidget* parent, const char* name, const QString& caption);
