#pragma once

// Qt
#include <QObject>
#include <QStringList>
#include <QTimer>
// std
#include <functional>

class CapturePipeline;
class IniFile;
class SendRestrictions;
class SerialDevice;

// Results of SendBytes below 1; a positive result is the number of bytes sent.
enum SendResult : int
{
    SendNotOpen = -1,
    SendCountMismatch = -2,
    SendBadHex = -3,
    SendFailed = -4,
    SendHeld = -5,
    SendDialogFailed = -6,
    SendWriting = -7, // the write goes on; sendFinished brings its result
    SendBusy = -8     // refused, nothing sent: an earlier write is still going on
};

enum class SendFormat
{
    Hex,
    AsciiAndHex,
    Ascii
};

enum class SendSource
{
    Text,
    File
};

// How the two texts are joined in SendFormat::AsciiAndHex (the index of CB_HexAndAsc).
enum class JoinOrder
{
    AsciiFirst = 0, // "ASCII+HEX"
    HexFirst = 1    // "HEX+ASCII"
};

// Which controls of the sending group are enabled.
struct ComposerEnabling
{
    bool textAsc = false;
    bool textHex = false;
    bool file = false;        // PeriodSoubor and its button
    bool asciiAndHex = false; // RB_AsciiAndHex and CB_HexAndAsc
    bool sendButton = false;  // Butt_Odeslat
    bool lineEnd = false;     // CB_KonecRadku
    bool operator==(const ComposerEnabling&) const = default;
};

// Hex text pasted into the HEX box, without the separators copied from data sheets and logs:
// blanks, tabs, line ends, commas, colons, semicolons and dashes between the bytes, and the
// prefix 0x or 0X of each byte ("0x01, 0x03" gives "0103"). Text that is not hex digits with
// such separators is left as it is.
[[nodiscard]] QString PastedHexText(const QString& text);

// The sending group's state and the program's one send path.
class SendComposer : public QObject
{
    Q_OBJECT
public:
    // What is read of each history file: the whole lines within the first HistoryBytes
    // bytes, at most HistoryItems of them (the boxes keep as many).
    static constexpr int HistoryItems = 1000;
    static constexpr qint64 HistoryBytes = 1 << 20;

    // settings is the program settings file.
    SendComposer(SerialDevice& device, CapturePipeline& pipeline, SendRestrictions& restrictions,
                 IniFile& settings, QObject* parent = nullptr);

    // Sends hexadecimal text (either case, no separators) unless the restrictions hold it;
    // returns the number of bytes sent or a SendResult. A write the driver cannot take at
    // once goes on without blocking: the result is SendWriting, and sendFinished follows.
    [[nodiscard]] int SendBytes(const QString& hexText, bool force, bool restart);
    // SendBytes for a send the user asked for outside the sending group (the protocol
    // window, the waiting dialog): a refusal while a write goes on is shown.
    int SendOnRequest(const QString& hexText, bool force, bool restart);
    // Whether a write begun by SendBytes is still going on.
    [[nodiscard]] bool writing() const { return !m_writing.isEmpty(); }
    // Odesli: composes the bytes from the controls and sends them.
    void OdesliExecute();
    // The hex text of a frame built by the protocol window: as characters into TextAsc with
    // SendFormat ASCII, else into TextHex as it is (also when it is not valid hex).
    void fillFromProtocol(const QString& frameHex);
    // An input line changed or the settings were applied: a held send is tried again.
    void retryHeld();

    // Start-up: the format switches, the join order, the period and the history files.
    void LoadSettings(const QString& historyDir);

    [[nodiscard]] SendFormat format() const { return m_format; }
    [[nodiscard]] SendSource source() const { return m_source; }
    [[nodiscard]] JoinOrder order() const { return m_order; }
    // While set (two ports are listened to), nothing is sent and every control is disabled;
    // hint says why.
    void setSendingBlocked(const QString& hint);
    [[nodiscard]] const QString& sendingBlocked() const { return m_blocked; }

    // A click on one of the five radio buttons.
    void setFormat(SendFormat format);
    void setSource(SendSource source);
    void setOrder(JoinOrder order);

    // CB_KonecRadku "Přidat konec řádku": the line end is added to the ASCII text sent; kept in
    // the program settings.
    [[nodiscard]] bool appendLineEnd() const { return m_appendLineEnd; }
    void setAppendLineEnd(bool on);
    // Where the line end in force is read (the terminal's choice); CR until set.
    void setLineEnd(std::function<QByteArray()> lineEnd) { m_lineEnd = std::move(lineEnd); }

    [[nodiscard]] const QString& textHex() const { return m_textHex; }
    [[nodiscard]] const QString& textAsc() const { return m_textAsc; }
    [[nodiscard]] const QString& file() const { return m_file; }
    void setTextHex(const QString& text);
    void setTextAsc(const QString& text);
    void setFile(const QString& path);

    // CB_PeriodSnd.
    [[nodiscard]] bool periodic() const { return m_periodic; }
    void setPeriodic(bool on);
    // SendPeriod losing focus: applied to the timer and stored.
    [[nodiscard]] int period() const { return m_period; }
    void setPeriod(int ms);
    QTimer& TimerWriteToPort() { return m_timer; }

    [[nodiscard]] ComposerEnabling enabling() const;
    [[nodiscard]] const QStringList& historyHex() const { return m_historyHex; }
    [[nodiscard]] const QStringList& historyAsc() const { return m_historyAsc; }

    // The hexadecimal text of SendSource text in the current format, the line end after the
    // ASCII text when it is to be added.
    [[nodiscard]] QString composedText() const;

Q_SIGNALS:
    void changed();
    // A send that returned SendWriting ended with this result.
    void sendFinished(int result);

private:
    [[nodiscard]] int sendFile();
    // The result of a write that ended: the sent block is appended when all went out.
    [[nodiscard]] int writeResult(const QByteArray& bytes, qint64 written);
    void onWriteFinished(qint64 written);
    // Stops PeriodicSend after a failed attempt and shows the result's message.
    void reportResult(int result);
    void applyEnabling();
    void restartTimer();
    [[nodiscard]] QString asciiPart() const;

    SerialDevice& m_device;
    CapturePipeline& m_pipeline;
    SendRestrictions& m_restrictions;
    IniFile& m_settings;
    SendFormat m_format = SendFormat::Hex;
    SendSource m_source = SendSource::Text;
    JoinOrder m_order = JoinOrder::AsciiFirst;
    QString m_textHex;
    QString m_textAsc;
    QString m_file;
    bool m_appendLineEnd = false;
    std::function<QByteArray()> m_lineEnd;
    bool m_periodic = false;
    int m_period = 1000;
    QTimer m_timer;
    QStringList m_historyHex;
    QStringList m_historyAsc;
    QByteArray m_writing;         // the bytes of the write going on
    bool m_startingWrite = false; // inside the device's startWrite
    qint64 m_writtenAtStart = 0;  // what a write that ended at once wrote
    bool m_odesliWaits = false;   // Odesli waits for the result of the write going on
    QString m_blocked;
};
