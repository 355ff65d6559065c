#pragma once

// Qt
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
// std
#include <optional>

class CapturePipeline;
class IniFile;
class SendComposer;

// One row of the automatic replies: when a received block matches the pattern, the reply is
// sent after the delay.
struct AutoReplyRow
{
    QString pattern;      // hex pairs, "??" for any byte, blanks allowed
    QString reply;        // hex pairs, blanks allowed, optionally ending with CRC16 or SUM8
    int delayMs = 0;      // 0..MaxDelayMs
    bool inBlock = false; // anywhere in the block, not the whole block
    bool enabled = true;
    bool operator==(const AutoReplyRow&) const = default;

    static constexpr int MaxDelayMs = 60000;
};

namespace AutoReply {

// A received pattern as bytes, -1 standing for "??"; none for text that is not such a pattern.
[[nodiscard]] std::optional<QList<int>> ParsePattern(const QString& text);
// The bytes a reply sends, with the checksum of a trailing CRC16 (CRC-16/MODBUS, low byte first)
// or SUM8 token over the bytes before it; none for text that is not such a reply.
[[nodiscard]] std::optional<QByteArray> ReplyBytes(const QString& text);
// Whether the pattern is the whole block, or with inBlock anywhere in it.
[[nodiscard]] bool Matches(const QList<int>& pattern, QByteArrayView block, bool inBlock);
// Why a row cannot be used (a message naming the bad field), empty for a usable row.
[[nodiscard]] QString RowError(const AutoReplyRow& row);

// The rows of one profile in AutoReply.ini: section = profile name, keys Count and per row n
// (from 1) Patternn, Replyn, Delayn, InBlockn, Onn.
[[nodiscard]] QList<AutoReplyRow> Load(const IniFile& ini, const QString& profile);
bool Save(IniFile& ini, const QString& profile, const QList<AutoReplyRow>& rows);

} // namespace AutoReply

// Answers received blocks by the rows: the first enabled row whose pattern matches a received
// block sends its reply after its delay through the send composer (restrictions, non-blocking
// write, an "S" block). Nothing is sent while the capture is paused.
class AutoResponder : public QObject
{
    Q_OBJECT
public:
    AutoResponder(CapturePipeline& pipeline, SendComposer& composer, QObject* parent = nullptr);

    // Rows that cannot be used are left out (RowError tells why).
    void setRows(const QList<AutoReplyRow>& rows);
    [[nodiscard]] const QList<AutoReplyRow>& rows() const { return m_rows; }
    void setEnabled(bool on) { m_enabled = on; }

Q_SIGNALS:
    // A reply went to the send path; result is SendBytes's.
    void replied(int row, int result);

private:
    struct Compiled
    {
        int row;
        QList<int> pattern;
        QString replyHex; // the reply as SendBytes takes it
        int delayMs;
        bool inBlock;
    };
    void received(const QByteArray& block);

    CapturePipeline& m_pipeline;
    SendComposer& m_composer;
    QList<AutoReplyRow> m_rows;
    QList<Compiled> m_compiled;
    bool m_enabled = true;
};
