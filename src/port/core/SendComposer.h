#pragma once

// Qt
#include <QObject>
#include <QStringList>
#include <QTimer>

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
    SendDialogFailed = -6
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
    bool operator==(const ComposerEnabling&) const = default;
};

// The sending group's state and the program's one send path.
class SendComposer : public QObject
{
    Q_OBJECT
public:
    // settings is the program settings file.
    SendComposer(SerialDevice& device, CapturePipeline& pipeline, SendRestrictions& restrictions,
                 IniFile& settings, QObject* parent = nullptr);

    // Sends hexadecimal text (either case, no separators) unless the restrictions hold it;
    // returns the number of bytes sent or a SendResult.
    [[nodiscard]] int SendBytes(const QString& hexText, bool force, bool restart);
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
    // A click on one of the five radio buttons.
    void setFormat(SendFormat format);
    void setSource(SendSource source);
    void setOrder(JoinOrder order);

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

    // The hexadecimal text of SendSource text in the current format.
    [[nodiscard]] QString composedText() const;

Q_SIGNALS:
    void changed();

private:
    [[nodiscard]] int sendFile();
    void applyEnabling();
    void restartTimer();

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
    bool m_periodic = false;
    int m_period = 1000;
    QTimer m_timer;
    QStringList m_historyHex;
    QStringList m_historyAsc;
};
