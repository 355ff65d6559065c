#pragma once

#include "port/core/CommSettings.h"

// Qt
#include <QObject>
#include <QTimer>
// std
#include <array>
#include <functional>

// What the waiting dialog shows.
struct WaitingState
{
    bool visible = false;
    QString heldHex;   // upper case, no separators
    QString heldAscii; // the held bytes as characters, zero bytes as spaces
    std::array<bool, ModemLineCount> blockRow{};  // "Nelze vysílat při:"
    std::array<bool, ModemLineCount> onlyRow{};   // "Lze vysílat jen při:"
    std::array<bool, ModemLineCount> activeRow{}; // "A jsou aktivní tyto signály:"
    QString afterTimeout;                         // LAB_PoUplynTimeoutu
    // The remaining-time label, the progress bar and "Zrušit timeout".
    bool countdownEnabled = false;
    int remaining = 0;            // seconds: the remaining-time label and the bar's position
    int total = 0;                // the bar's maximum
    bool underlineSend = false;   // "Ignorovat a vyslat"
    bool underlineCancel = false; // "Zavřít a zrušit"
};

// "H:MM:SS", hours without a leading zero.
[[nodiscard]] QString RemainingText(int seconds);

// A send held back by the restrictions, its countdown and the three buttons of the waiting
// dialog. The restriction settings are read at the moment of use; the held send goes out
// through the sender (SendBytes).
class SendRestrictions : public QObject
{
    Q_OBJECT
public:
    using SettingsSource = std::function<RestrictionSettings()>;
    using Sender = std::function<int(const QString& hexText, bool force, bool restart)>;

    // tickMs is the countdown's second (shorter in tests).
    explicit SendRestrictions(SettingsSource settings, QObject* parent = nullptr,
                              int tickMs = 1000);
    void setSender(Sender sender) { m_send = std::move(sender); }

    [[nodiscard]] RestrictionSettings settings() const { return m_settings(); }
    [[nodiscard]] const WaitingState& state() const { return m_state; }
    [[nodiscard]] bool holding() const { return m_state.visible; }

    // A blocked send: fills the dialog and shows it; restart (re)starts the countdown.
    void hold(const QString& hexText, const ModemSignals& lines, bool restart);
    // The send goes out: the dialog is hidden.
    void hide();

    QTimer& TIMER_OmezTimeOut() { return m_tick; }
    void TIMER_OmezTimeOutTimer();

    void Butt_IgnorovatAVyslatClick();
    void Butt_ZrusitTimeoutClick();
    void Butt_ZavritAZrusitClick();
    // The window was closed by its frame: the held send is dropped.
    void closedByFrame();

Q_SIGNALS:
    void changed();
    // An evaluation held the send: the waiting animation starts from its first frame.
    void animationRestart();

private:
    void close();

    SettingsSource m_settings;
    Sender m_send;
    WaitingState m_state;
    QTimer m_tick;
};
