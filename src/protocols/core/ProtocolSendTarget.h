#pragma once

// Qt
#include <QByteArray>
#include <QString>

// Where the protocol window's frames go: the main window's send path and send boxes.
class ProtocolSendTarget
{
public:
    virtual ~ProtocolSendTarget() = default;
    // An ordinary send by the user (SendBytes with force false, restart true); the send
    // restrictions apply and the outcome is not looked at.
    virtual void sendHex(const QString& hex) = 0;
    // The frame's hex text into the send boxes without sending: with SendFormat ASCII as
    // characters into TextAsc, otherwise as it is into TextHex.
    virtual void copyToComposer(const QString& frameHex) = 0;
};
