#pragma once

#include "port/core/PortProfiles.h"
#include "port/core/SendComposer.h"
#include "port/core/SendRestrictions.h"

// Qt
#include <QObject>

class CapturePipeline;
class IniFile;
class PortControl;
class SerialDevice;

// The communication settings in force and the sending built on them: the profiles with the
// dialog's values, the send restrictions and the send composer, and how settings reach the
// port (start-up and "OK").
class CommSession : public QObject
{
    Q_OBJECT
public:
    // profilesFile is PortProfiles.INI; settings the program settings; tickMs the countdown's
    // second.
    CommSession(SerialDevice& device, CapturePipeline& pipeline, PortControl& portControl,
                IniFile& settings, const QString& profilesFile, QObject* parent = nullptr,
                int tickMs = 1000);

    PortProfiles& profiles() { return m_profiles; }
    SendRestrictions& restrictions() { return m_restrictions; }
    SendComposer& composer() { return m_composer; }

    // Chooses the last profile, applies it with the port closed and reopens the port when it
    // was open at the last exit. The command line's options (CommStart) choose another
    // profile, replace its port and rate, open the port and reconnect for this run only.
    void StartUp();
    // "OK" of the settings dialog: unsaved edits go to "_Uživatelská", the settings are put
    // on the port (an open port is reopened) and a held send is tried again.
    void Ok();

    [[nodiscard]] const QString& groupCaption() const { return m_groupCaption; }

Q_SIGNALS:
    void groupCaptionChanged(const QString& caption);

private:
    void refreshStatus();

    SerialDevice& m_device;
    CapturePipeline& m_pipeline;
    PortControl& m_portControl;
    IniFile& m_settings;
    PortProfiles m_profiles;
    SendRestrictions m_restrictions;
    SendComposer m_composer;
    QString m_groupCaption;
    bool m_forceReconnect = false; // the command line's --reconnect
};
