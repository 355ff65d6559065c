#pragma once

class CapturePipeline;
class PortControl;
class PortGroup;
class QAction;
class QBoxLayout;
class QObject;
class QWidget;
class SerialDevice;
class WindowEvents;

// Where the port group goes, the action that opens the communication settings and
// "Odeslat BREAK".
struct PortPlace
{
    QWidget* parent;
    QBoxLayout* layout;
    QAction* settings;
    QAction* sendBreak;
};

// What the port module gives the modules after it.
struct PortModule
{
    PortControl& control;
    PortGroup& group;
};

// Creates the port control of the device (the object "PortControl", a child of owner) with its
// group and a second device for the two-port monitor; the port closes when the program ends.
// "Odeslat BREAK" is enabled while the port is open, one port only and the capture runs.
PortModule AttachPortControl(QObject& owner, SerialDevice& device, CapturePipeline& pipeline,
                             WindowEvents& events, const PortPlace& place);
