/*
 * Keeps one send that the restrictions blocked until it is sent anyway, cancelled or let through.
 * hold() stores its text and the line states in m_state and may start the countdown; the tick then
 * counts down and ends in the same handlers as the buttons. A forced send leaves through m_send,
 * and changed() follows the changes of m_state, so a view only has to read state().
 */
#include "port/core/SendRestrictions.h"

#include "base/core/Conversions.h"

namespace {

QString quoted(const QString& text)
{
    return u'"' + text + u'"';
}

} // namespace

// 3725 seconds give "1:02:05": 3725 / 3600 is 1, 62 % 60 is 2 and 3725 % 60 is 5.
QString RemainingText(int seconds)
{
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

SendRestrictions::SendRestrictions(SettingsSource settings, QObject* parent, int tickMs)
    : QObject(parent), m_settings(std::move(settings))
{
    m_tick.setInterval(tickMs);
    connect(&m_tick, &QTimer::timeout, this, &SendRestrictions::TIMER_OmezTimeOutTimer);
}

void SendRestrictions::hold(const QString& hexText, const ModemSignals& lines, bool restart)
{
    const RestrictionSettings s = m_settings();
    m_state.heldHex = hexText;
    m_state.heldAscii = Conv::BytesToText(Conv::HexTextToBytes(hexText, true));
    for (int i = 0; i < ModemLineCount; ++i) {
        m_state.blockRow[size_t(i)] = s.blockWhenActive[size_t(i)];
        m_state.onlyRow[size_t(i)] = s.sendOnlyWhenActive[size_t(i)];
        m_state.activeRow[size_t(i)] = LineActive(lines, ModemLine(i));
    }
    // Without restart the countdown, its text and the underlines stay as they are, so a repeated
    // check does not prolong the wait.
    if (restart) {
        m_state.underlineSend = false;
        m_state.underlineCancel = false;
        if (s.timeoutOn) {
            m_state.afterTimeout = quoted(s.sendOnTimeout ? QStringLiteral("Ignorovat a vyslat")
                                                          : QStringLiteral("Zavřít a zrušit"));
            m_state.countdownEnabled = true;
            m_state.total = s.timeoutSeconds();
            m_state.remaining = m_state.total;
            if (!m_tick.isActive())
                m_tick.start();
        } else {
            m_state.afterTimeout = QStringLiteral("Timeout není aktivován.");
            m_state.countdownEnabled = false;
            m_state.remaining = 0;
            // A countdown left running from an earlier hold must not act any more.
            m_tick.stop();
        }
    }
    m_state.visible = true;
    Q_EMIT animationRestart();
    Q_EMIT changed();
}

void SendRestrictions::hide()
{
    // SendBytes calls this before each write; the test keeps changed() from being emitted when no
    // send was waiting.
    if (m_state.visible)
        close();
}

void SendRestrictions::TIMER_OmezTimeOutTimer()
{
    // A countdown that was switched off or cancelled never acts.
    if (!m_state.visible || !m_state.countdownEnabled) {
        m_tick.stop();
        return;
    }
    // Read at each tick, so a setting changed during the countdown still decides what happens at
    // its end.
    const bool sendOnTimeout = m_settings().sendOnTimeout;
    if (m_state.remaining == 0) {
        // One tick after the display reached "0:00:00".
        if (sendOnTimeout)
            Butt_IgnorovatAVyslatClick();
        else
            Butt_ZavritAZrusitClick();
        m_tick.stop();
        return;
    }
    // A total of 5 shows 4 down to 0 on five ticks and acts on the sixth; the underline appears
    // from 3 on.
    --m_state.remaining;
    if (m_state.remaining < 4) {
        m_state.underlineSend = sendOnTimeout;
        m_state.underlineCancel = !sendOnTimeout;
    }
    Q_EMIT changed();
}

void SendRestrictions::Butt_IgnorovatAVyslatClick()
{
    // A copy, because the send passes through hide(), which clears the held text.
    const QString held = m_state.heldHex;
    if (m_send)
        (void)m_send(held, true, true);
    close();
}

void SendRestrictions::Butt_ZrusitTimeoutClick()
{
    m_tick.stop();
    m_state.countdownEnabled = false;
    m_state.remaining = 0;
    m_state.afterTimeout = QStringLiteral("Timeout byl zrušen uživatelem.");
    m_state.underlineSend = false;
    m_state.underlineCancel = false;
    Q_EMIT changed();
}

void SendRestrictions::Butt_ZavritAZrusitClick()
{
    m_tick.stop();
    close();
}

void SendRestrictions::closedByFrame()
{
    close();
}

// The tick is not stopped here; if it still runs, its next timeout finds the dialog hidden and
// stops it.
void SendRestrictions::close()
{
    m_state.visible = false;
    m_state.heldHex.clear();
    m_state.heldAscii.clear();
    Q_EMIT changed();
}
