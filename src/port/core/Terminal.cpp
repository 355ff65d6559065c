#include "port/core/Terminal.h"

#include "capture/core/CapturePipeline.h"
#include "capture/core/Conversions.h"
#include "port/core/SerialDevice.h"

namespace Terminal {

QByteArray KeyBytes(int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QByteArray(1, '\r');
    case Qt::Key_Backspace:
        return QByteArray(1, '\b');
    case Qt::Key_Escape:
        return QByteArray(1, '\x1B');
    case Qt::Key_Tab:
        return QByteArray(1, '\t');
    default:
        break;
    }
    if ((modifiers & Qt::ControlModifier) && !(modifiers & Qt::AltModifier)) {
        if (key >= Qt::Key_A && key <= Qt::Key_Z)
            return QByteArray(1, char(key - Qt::Key_A + 1));
        if (key == Qt::Key_At || (key >= Qt::Key_BracketLeft && key <= Qt::Key_Underscore))
            return QByteArray(1, char(key - Qt::Key_At));
        return {};
    }
    // Keys without a character, and the platform's own texts for them (Delete, ...).
    if (text.size() != 1 || text.at(0).unicode() < 0x20 || text.at(0).unicode() == 0x7F)
        return {};
    return Conv::TextToBytes(text);
}

} // namespace Terminal

TerminalSession::TerminalSession(SerialDevice& device, CapturePipeline& pipeline, QObject* parent)
    : QObject(parent), m_device(device), m_pipeline(pipeline)
{
    connect(&pipeline, &CapturePipeline::blockReceived, this,
            [this](const QByteArray& bytes) { Q_EMIT textReceived(textOf(bytes)); });
}

void TerminalSession::ComTerminalKeyPress(const QByteArray& bytes)
{
    if (bytes.isEmpty() || !m_device.isOpen() || m_pipeline.Paused())
        return;
    // The result is not looked at: only what the device echoes shows.
    m_device.write(bytes);
}

QString TerminalSession::textOf(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    const QString chars = Conv::BytesToText(bytes);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char byte = bytes.at(i);
        const bool afterCr = std::exchange(m_afterCr, byte == '\r');
        if (byte == '\r')
            text += u'\n';
        else if (byte == '\n') {
            if (!afterCr)
                text += u'\n';
        } else if (byte == '\t')
            text += u'\t';
        else if (uchar(byte) < 0x20 || byte == '\x7F')
            text += Conv::VisibleChar(byte);
        else
            text += chars.at(i);
    }
    return text;
}
