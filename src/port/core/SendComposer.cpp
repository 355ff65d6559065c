/*
 * Turns the sending controls into hexadecimal text, and that text into one write to the serial
 * device, whether by hand, on a timer or on request. OdesliExecute picks the composed text or the
 * chosen file, and SendBytes checks the port, an earlier write and the restrictions before it
 * starts the write. A write may end inside startWrite or later through onWriteFinished; both ways
 * meet in writeResult, which passes a complete block to the capture pipeline. m_writing holds the
 * bytes meanwhile, and while it is not empty a further send is refused.
 */
#include "port/core/SendComposer.h"

#include "base/core/Conversions.h"
#include "base/core/Dialogs.h"
#include "base/core/Errors.h"
#include "base/core/IniFile.h"
#include "base/core/Log.h"
#include "capture/core/CapturePipeline.h"
#include "port/core/SendRestrictions.h"
#include "port/device/SerialDevice.h"

// Qt
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
// std
#include <algorithm>

namespace {

// Groups and keys of the settings file. LoadSettings and the setters share them, so a renamed one
// leaves the stored choice unread.
const QString kRadioButtons = QStringLiteral("RadioButtons");
const QString kValues = QStringLiteral("Values");
const QString kSendPeriod = QStringLiteral("SendPeriod");
const QString kJoinOrder = QStringLiteral("CB_HexAndAsc");
const QString kCheckButtons = QStringLiteral("CheckButtons");
const QString kLineEnd = QStringLiteral("CB_KonecRadku");
constexpr int kMaxPeriod = 65535;

// One item per line; a final line break ends the last item. Only the whole lines within
// the first HistoryBytes bytes are read, and at most HistoryItems of them.
QStringList readHistory(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // One byte more than the limit is asked for, which tells a longer file from one that fits
    // exactly.
    QByteArray bytes = file.read(SendComposer::HistoryBytes + 1);
    bool cut = bytes.size() > SendComposer::HistoryBytes;
    // The search starts at the extra byte, so a line that fills the limit exactly is kept when its
    // break comes next. With no line break at all lastIndexOf gives -1 and nothing is left.
    if (cut)
        bytes.truncate(bytes.lastIndexOf('\n', SendComposer::HistoryBytes) + 1);
    QString text = Conv::BytesToText(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.endsWith(u'\n'))
        text.chop(1);
    QStringList items = text.isEmpty() ? QStringList() : text.split(u'\n');
    if (items.size() > SendComposer::HistoryItems) {
        items.resize(SendComposer::HistoryItems);
        cut = true;
    }
    if (cut)
        Diag::Log(LogKind::Error, QStringLiteral("%1: načteno jen prvních %2 řádků (nejvýše %3 "
                                                 "bajtů), zbytek souboru se nepoužije.")
                                      .arg(QDir::toNativeSeparators(path))
                                      .arg(items.size())
                                      .arg(SendComposer::HistoryBytes));
    return items;
}

QByteArray readWholeFile(const QString& path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray content = file.readAll();
        // readAll returns what it got before a failure, so the error state decides whether the
        // content is complete.
        if (file.error() == QFileDevice::NoError)
            return content;
    }
    throw IoError(QStringLiteral("Soubor %1 nelze číst: %2").arg(path, file.errorString()));
}

bool isSeparator(QChar c)
{
    return c.isSpace() || c == u',' || c == u':' || c == u';' || c == u'-';
}

} // namespace

// Digits are collected token by token, and the first character that is neither a digit nor a
// separator gives the input back untouched. "01-0A" becomes "010A", but "010x02" stays as it is,
// since the prefix is looked for only where a token starts.
QString PastedHexText(const QString& text)
{
    QString hex;
    hex.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        if (isSeparator(text[i])) {
            ++i;
            continue;
        }
        // A byte's 0x prefix, at the start of a token.
        if (text[i] == u'0' && i + 1 < text.size() && (text[i + 1] == u'x' || text[i + 1] == u'X'))
            i += 2;
        for (; i < text.size() && !isSeparator(text[i]); ++i) {
            if (Conv::HexDigitValue(text[i].unicode()) < 0)
                return text;
            hex.append(text[i]);
        }
    }
    return hex;
}

SendComposer::SendComposer(SerialDevice& device, CapturePipeline& pipeline,
                           SendRestrictions& restrictions, IniFile& settings, QObject* parent)
    : QObject(parent), m_device(device), m_pipeline(pipeline), m_restrictions(restrictions),
      m_settings(settings)
{
    m_timer.setInterval(m_period);
    // A tick while a write goes on is skipped, as a tick that falls into a waiting write is.
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (!writing())
            OdesliExecute();
    });
    connect(&device, &SerialDevice::writeFinished, this, &SendComposer::onWriteFinished);
    // The callback keeps a pointer to this composer, so the restrictions must not send once the
    // composer is gone.
    m_restrictions.setSender([this](const QString& hex, bool force, bool restart) {
        return SendOnRequest(hex, force, restart);
    });
}

// force skips the restrictions alone, not the checks for a closed port, blocked sending or a write
// going on. restart is only handed on to hold().
int SendComposer::SendBytes(const QString& hexText, bool force, bool restart)
{
    // retryHeld passes a reference into the waiting state, which hide() clears further down; from
    // here on only this copy is used.
    const QString hex = Conv::CzechUpperCase(hexText);
    if (!m_device.isOpen() || !m_blocked.isEmpty())
        return SendNotOpen;
    if (writing())
        return SendBusy;
    QByteArray bytes;
    try {
        bytes = Conv::HexTextToBytes(hex, false);
        if (bytes.isEmpty())
            return SendBadHex;
        const RestrictionSettings restrictions = m_restrictions.settings();
        // The lines are read only when a restriction depends on them.
        if (!force && restrictions.dependsOnLines()) {
            ModemSignals lines;
            if (!m_device.modemSignals(lines))
                return SendFailed;
            if (restrictions.blocks(lines)) {
                // Caught here, ahead of the outer handler, so that a failure to hold is told apart
                // from a failure to send.
                try {
                    m_restrictions.hold(hex, lines, restart);
                } catch (const std::exception&) {
                    return SendDialogFailed;
                }
                return SendHeld;
            }
        }
        m_restrictions.hide();
        // Set before startWrite, because onWriteFinished ignores a signal that arrives while
        // m_writing is empty.
        m_writing = bytes;
        m_startingWrite = true;
        // Reset on every way out, also by an exception. A flag left set would make onWriteFinished
        // store a later result without announcing it.
        const auto started = qScopeGuard([this] { m_startingWrite = false; });
        if (!m_device.startWrite(bytes)) {
            m_writing.clear();
            return SendFailed;
        }
        // Bytes still present mean that the end comes later. If they are gone, onWriteFinished ran
        // inside startWrite and left the count in m_writtenAtStart.
        if (writing())
            return SendWriting;
    } catch (const SerScopeError&) {
        // Otherwise writing() would stay true and later sends would be refused as busy.
        m_writing.clear();
        return SendFailed;
    }
    return writeResult(bytes, m_writtenAtStart);
}

int SendComposer::SendOnRequest(const QString& hexText, bool force, bool restart)
{
    const int result = SendBytes(hexText, force, restart);
    if (result == SendBusy)
        reportResult(result);
    return result;
}

// bytes is not empty here, as SendBytes refuses empty input, so a full write gives at least 1 and
// cannot be mistaken for a SendResult. If 3 of 5 bytes went out, nothing is appended and the
// result is SendCountMismatch.
int SendComposer::writeResult(const QByteArray& bytes, qint64 written)
{
    if (written < 0)
        return SendFailed;
    if (written != bytes.size())
        return SendCountMismatch;
    m_pipeline.AppendBlock(bytes, 'S');
    return int(bytes.size());
}

void SendComposer::onWriteFinished(qint64 written)
{
    if (!writing())
        return;
    // Emptied before anything is reported, so a handler of sendFinished can start the next send at
    // once.
    const QByteArray bytes = std::exchange(m_writing, {});
    // SendBytes is still running and returns this result itself, so sendFinished is not emitted.
    if (m_startingWrite) {
        m_writtenAtStart = written;
        return;
    }
    const int result = writeResult(bytes, written);
    // Only a write begun by OdesliExecute is reported here. The flag is cleared first, so it
    // cannot apply to a later write.
    if (std::exchange(m_odesliWaits, false))
        reportResult(result);
    Q_EMIT sendFinished(result);
}

void SendComposer::OdesliExecute()
{
    if (!m_device.isOpen() || m_pipeline.Paused())
        return;
    int result;
    if (m_source == SendSource::Text) {
        const QString hex = composedText();
        // Nothing to send gives no message and leaves periodic sending on.
        if (hex.isEmpty())
            return;
        result = SendBytes(hex, false, true);
    } else {
        if (m_file.isEmpty() || !QFileInfo(m_file).isFile())
            return;
        result = sendFile();
    }
    if (result == SendWriting)
        m_odesliWaits = true;
    else
        reportResult(result);
}

void SendComposer::reportResult(int result)
{
    // A held or refused send leaves the timer running, so later ticks try again. Other results
    // below 1, such as SendBadHex (-3), stop it before the message is shown, so no tick can add a
    // second message.
    if (result < 1 && result != SendHeld && result != SendBusy)
        setPeriodic(false);
    if (result == SendBadHex) {
        MessageDialog(QStringLiteral("Chybný formát HEX !!"), MsgKind::Error, mbOk);
    } else if (result == SendCountMismatch && m_device.isOpen()) {
        // A write that the port's closing ended is not reported: the close is what shows.
        MessageDialog(QStringLiteral(
                          "Chyba při odesílání - nesouhlasí počet bytů k odeslání a odeslaných !!"),
                      MsgKind::Error, mbOk);
    } else if (result == SendBusy) {
        MessageDialog(QStringLiteral("Předchozí odesílání ještě neskončilo, data nebyla odeslána."),
                      MsgKind::Warning, mbOk);
    }
}

int SendComposer::sendFile()
{
    QByteArray content;
    try {
        content = readWholeFile(m_file);
    } catch (const IoError&) {
        // Reported by the error handler once, not at every period.
        setPeriodic(false);
        throw;
    }
    // In ASCII the file's bytes are the data; otherwise its characters are read as hex digits. A
    // file holding the characters 41 sends the two bytes 34 31 in ASCII, but the single byte 41 in
    // HEX.
    const QString hex =
        m_format == SendFormat::Ascii ? Conv::BytesToHexText(content) : Conv::BytesToText(content);
    return SendBytes(hex, false, true);
}

QString SendComposer::asciiPart() const
{
    QByteArray bytes = Conv::TextToBytes(m_textAsc);
    // The line end is added to an empty text too, so with the default CR an empty box still sends
    // the byte 0D.
    if (m_appendLineEnd)
        bytes += m_lineEnd ? m_lineEnd() : QByteArrayLiteral("\r");
    return Conv::BytesToHexText(bytes);
}

// With "A" in the ASCII text, a CR line end and "0103" in the HEX text, AsciiFirst gives
// "410D0103" and HexFirst "0103410D": the line end stays with the ASCII part, not at the end of
// the whole.
QString SendComposer::composedText() const
{
    switch (m_format) {
    case SendFormat::Hex:
        break;
    case SendFormat::Ascii:
        return asciiPart();
    case SendFormat::AsciiAndHex:
        return m_order == JoinOrder::AsciiFirst ? asciiPart() + m_textHex : m_textHex + asciiPart();
    }
    return m_textHex;
}

void SendComposer::fillFromProtocol(const QString& frameHex)
{
    if (m_format == SendFormat::Ascii)
        m_textAsc = Conv::BytesToText(Conv::HexTextToBytes(frameHex, false));
    else
        m_textHex = frameHex;
    Q_EMIT changed();
}

// With restart false, a send that is blocked again keeps its countdown running. Once the lines
// allow it, SendBytes hides the dialog and writes.
void SendComposer::retryHeld()
{
    if (m_restrictions.holding())
        (void)SendBytes(m_restrictions.state().heldHex, false, false);
}

// historyDir must end with a separator, as the file names are appended to it directly.
void SendComposer::LoadSettings(const QString& historyDir)
{
    m_file.clear();
    // Of several flags set, the last one read wins. RB_Hex counts as set when it is missing, so
    // empty settings give HEX.
    m_format = SendFormat::Hex;
    if (m_settings.readBool(kRadioButtons, QStringLiteral("RB_Ascii"), false))
        m_format = SendFormat::Ascii;
    if (m_settings.readBool(kRadioButtons, QStringLiteral("RB_AsciiAndHEX"), false))
        m_format = SendFormat::AsciiAndHex;
    if (m_settings.readBool(kRadioButtons, QStringLiteral("RB_Hex"), true))
        m_format = SendFormat::Hex;
    m_order = m_settings.readInteger(kValues, kJoinOrder, 0) == 1 ? JoinOrder::HexFirst
                                                                  : JoinOrder::AsciiFirst;
    m_appendLineEnd = m_settings.readBool(kCheckButtons, kLineEnd, false);
    const qint64 period = m_settings.readInteger(kValues, kSendPeriod, 1000);
    // A stored period out of range falls back to 1000 instead of the nearest limit: 70000 gives
    // 1000 here, while setPeriod(70000) gives 65535.
    setPeriod(period >= 0 && period <= kMaxPeriod ? int(period) : 1000);
    m_historyAsc = readHistory(historyDir + QStringLiteral("TextAsc.DAT"));
    m_historyHex = readHistory(historyDir + QStringLiteral("TextHex.DAT"));
    Q_EMIT changed();
}

void SendComposer::setFormat(SendFormat format)
{
    m_format = format;
    applyEnabling();
}

void SendComposer::setSource(SendSource source)
{
    m_source = source;
    applyEnabling();
}

// Shared end of setFormat and setSource. The format is corrected before it is stored, so exactly
// one of the three flags is written as true; going back to text does not bring ASCII+HEX back.
void SendComposer::applyEnabling()
{
    // ASCII+HEX never applies to a file.
    if (m_source == SendSource::File && m_format == SendFormat::AsciiAndHex)
        m_format = SendFormat::Ascii;
    m_settings.beginBatch();
    m_settings.writeBool(kRadioButtons, QStringLiteral("RB_Ascii"), m_format == SendFormat::Ascii);
    m_settings.writeBool(kRadioButtons, QStringLiteral("RB_AsciiAndHEX"),
                         m_format == SendFormat::AsciiAndHex);
    m_settings.writeBool(kRadioButtons, QStringLiteral("RB_Hex"), m_format == SendFormat::Hex);
    m_settings.endBatch();
    Q_EMIT changed();
}

void SendComposer::setOrder(JoinOrder order)
{
    m_order = order;
    m_settings.writeInteger(kValues, kJoinOrder, int(order));
    Q_EMIT changed();
}

void SendComposer::setAppendLineEnd(bool on)
{
    m_appendLineEnd = on;
    m_settings.writeBool(kCheckButtons, kLineEnd, on);
    Q_EMIT changed();
}

// Neither text setter emits changed() or stores anything, unlike fillFromProtocol, which does emit
// it.
void SendComposer::setTextHex(const QString& text)
{
    m_textHex = text;
}

void SendComposer::setTextAsc(const QString& text)
{
    m_textAsc = text;
}

void SendComposer::setFile(const QString& path)
{
    m_file = path;
    Q_EMIT changed();
}

void SendComposer::setPeriodic(bool on)
{
    m_periodic = on;
    restartTimer();
    Q_EMIT changed();
}

void SendComposer::setPeriod(int ms)
{
    ms = std::clamp(ms, 0, kMaxPeriod);
    // Written before the comparison, so a bad stored value is replaced at start-up even when the
    // fallback equals the current period.
    m_settings.writeInteger(kValues, kSendPeriod, ms);
    if (ms == m_period)
        return; // an unchanged period keeps the timer's rhythm
    m_period = ms;
    restartTimer();
    Q_EMIT changed();
}

// start() begins a full period anew, so the first send comes one period after switching on. QTimer
// with an interval of 0 would fire on each pass of the event loop, hence the test for it.
void SendComposer::restartTimer()
{
    // A period of 0 leaves the timer without a period: it never fires.
    if (m_periodic && m_period > 0)
        m_timer.start(m_period);
    else
        m_timer.stop();
}

// Blocking switches periodic sending off, and an empty hint does not switch it on again. A write
// already going on is not stopped.
void SendComposer::setSendingBlocked(const QString& hint)
{
    if (hint == m_blocked)
        return;
    m_blocked = hint;
    if (!hint.isEmpty())
        setPeriodic(false);
    Q_EMIT changed();
}

// For text in ASCII, textAsc and lineEnd are on and textHex is off; for a file both text boxes are
// off whatever the format. The send button is off while the timer does the sending.
ComposerEnabling SendComposer::enabling() const
{
    if (!m_blocked.isEmpty())
        return {};
    const bool text = m_source == SendSource::Text;
    ComposerEnabling e;
    e.textAsc = text && m_format != SendFormat::Hex;
    e.textHex = text && m_format != SendFormat::Ascii;
    e.file = !text;
    e.asciiAndHex = text;
    e.lineEnd = e.textAsc;
    e.sendButton = !m_periodic;
    return e;
}
