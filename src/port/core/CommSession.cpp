/*
 * Carries the communication settings from the stored profiles to the port control, the device, the
 * capture pipeline and the send composer. Start-up chooses a profile, lays the command line's
 * values over it and then takes the same path as the dialog's OK: commit the edits, hand the
 * values out, reopen a port that is open. Whether the port is open is asked of the device, while
 * opening, closing and awaiting go through the port control. The restrictions and the line end are
 * passed as functions, so each call reads the profile values of that moment.
 */
#include "port/core/CommSession.h"

#include "base/core/IniFile.h"
#include "capture/core/CapturePipeline.h"
#include "port/core/CommStart.h"
#include "port/core/PortControl.h"
#include "port/device/SerialDevice.h"

// Qt
#include <QScopeGuard>

CommSession::CommSession(SerialDevice& device, CapturePipeline& pipeline, PortControl& portControl,
                         IniFile& settings, const QString& profilesFile, QObject* parent,
                         int tickMs)
    : QObject(parent), m_device(device), m_pipeline(pipeline), m_portControl(portControl),
      m_settings(settings), m_profiles(profilesFile, settings, this),
      m_restrictions([this] { return m_profiles.values().restrictions; }, this, tickMs),
      m_composer(device, pipeline, m_restrictions, settings, this)
{
    // Children, so that other modules find them in the main window.
    setObjectName(QStringLiteral("CommSession"));
    m_profiles.setObjectName(QStringLiteral("PortProfiles"));
    m_restrictions.setObjectName(QStringLiteral("SendRestrictions"));
    m_composer.setObjectName(QStringLiteral("SendComposer"));
    // RTS and DTR are set from the controls whenever the port opens.
    connect(&m_profiles, &PortProfiles::valuesChanged, this, [this] {
        m_portControl.setLineSwitches(m_profiles.values().rts, m_profiles.values().dtr);
    });
    // A changed input line can lift the condition that holds a send, so the held send is tried
    // again.
    connect(&m_portControl, &PortControl::inputLineChanged, &m_composer, &SendComposer::retryHeld);
    // "Přidat konec řádku" adds what Enter sends in the terminal.
    m_composer.setLineEnd(
        [this] { return Comm::LineEndBytes(m_profiles.values().terminal.enter); });
}

void CommSession::StartUp()
{
    const CommStartOptions& start = CommStart::Options();
    // Kept in a member because Ok() runs again for later changes and must still let this switch
    // override the profile's.
    m_forceReconnect = start.reconnect;
    m_profiles.StartUp(m_device.availablePorts(), start.profile);
    // Comes after the profile is chosen, whose values it replaces, and before Ok(), which hands
    // them out.
    m_profiles.overrideValues(start.port, start.baudRate);
    // Booleans/Open stays as it was while the settings are first applied and, for a port the
    // command line opens, for the whole start-up.
    m_portControl.setKeepOpenFlag(true);
    const auto keep = qScopeGuard([this] { m_portControl.setKeepOpenFlag(false); });
    Ok();
    m_portControl.setKeepOpenFlag(start.open);
    if (start.open ||
        m_settings.readBool(QStringLiteral("Booleans"), QStringLiteral("Open"), false))
        m_portControl.OpenPort();
    refreshStatus();
    CommStart::SetState(m_device.isOpen()          ? PortStartState::Open
                        : m_portControl.awaiting() ? PortStartState::Awaited
                                                   : PortStartState::Closed);
}

void CommSession::Ok()
{
    // Goes first: it can change both the values and the chosen profile read below.
    m_profiles.commitEdits();
    const CommSettings& values = m_profiles.values();
    m_device.setLineSettings(Comm::PortLineSettings(values.line));
    m_portControl.setSecondPort(values.port2, values.forward);
    m_portControl.setReconnect(values.reconnect || m_forceReconnect);
    m_pipeline.setReceiveTimeout(values.receiveTimeout);
    m_groupCaption = Comm::GroupCaption(m_profiles.chosen());
    Q_EMIT groupCaptionChanged(m_groupCaption);
    // By now the new values have been handed over, so the reopened port starts with them; the held
    // send is retried last.
    if (m_device.isOpen()) {
        m_portControl.ClosePort();
        m_portControl.OpenPort();
        refreshStatus();
        m_composer.retryHeld();
    } else {
        m_portControl.PortIsClosed();
    }
}

void CommSession::refreshStatus()
{
    if (m_device.isOpen())
        m_portControl.PortIsOpened();
    else
        m_portControl.PortIsClosed();
}
