#pragma once

class QAction;
class QWidget;
class WindowEvents;

// The actions the information module serves.
struct InfoActions
{
    QAction* about;  // Menu_Napoveda_About
    QAction* news;   // Menu_Napoveda_Novinky
    QAction* report; // Menu_Nastroje_ReportBug
};

// Creates the about box and the problem report window over the window, and wires the help
// menu, the problem report action, the news shown after an update and the exception report's
// closing down.
void AttachInfo(QWidget& window, WindowEvents& events, const InfoActions& actions);
