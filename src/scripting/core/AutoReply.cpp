/*
 * Turns the text rows of automatic replies into byte patterns and hex replies, keeps them in an
 * ini section and answers received blocks with them. AutoResponder::setRows runs the enabled rows
 * through the parsers and keeps the usable ones in m_compiled, in row order. The pipeline's
 * blockReceived signal leads to received(), which takes the first matching rule and starts a
 * timer; when that fires, the reply goes to the composer and the replied signal carries the
 * result.
 */
#include "scripting/core/AutoReply.h"

#include "base/core/Conversions.h"
#include "base/core/IniFile.h"
#include "capture/core/CapturePipeline.h"
#include "port/core/SendComposer.h"
#include "protocols/core/Checksums.h"

// Qt
#include <QTimer>
// std
#include <algorithm>

namespace {

// The text without blanks, in upper case.
QString compact(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (!c.isSpace())
            out.append(c.toUpper());
    }
    return out;
}

// Hex pairs; none when the text is empty, odd or holds anything else.
std::optional<QByteArray> hexBytes(const QString& hex)
{
    if (hex.isEmpty() || hex.size() % 2 != 0)
        return std::nullopt;
    QByteArray bytes;
    bytes.reserve(hex.size() / 2);
    for (qsizetype i = 0; i < hex.size(); i += 2) {
        const int high = Conv::HexDigitValue(hex[i].unicode());
        const int low = Conv::HexDigitValue(hex[i + 1].unicode());
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.append(char(high * 16 + low));
    }
    return bytes;
}

QString key(const char* name, int row)
{
    return QLatin1String(name) + QString::number(row + 1);
}

} // namespace

std::optional<QList<int>> AutoReply::ParsePattern(const QString& text)
{
    // Pairs are cut after the blanks are gone, so "0 1" is the single byte 01.
    const QString hex = compact(text);
    if (hex.isEmpty() || hex.size() % 2 != 0)
        return std::nullopt;
    QList<int> pattern;
    pattern.reserve(hex.size() / 2);
    for (qsizetype i = 0; i < hex.size(); i += 2) {
        if (hex[i] == u'?' && hex[i + 1] == u'?') {
            pattern.append(-1);
            continue;
        }
        const int high = Conv::HexDigitValue(hex[i].unicode());
        const int low = Conv::HexDigitValue(hex[i + 1].unicode());
        if (high < 0 || low < 0)
            return std::nullopt;
        pattern.append(high * 16 + low);
    }
    return pattern;
}

std::optional<QByteArray> AutoReply::ReplyBytes(const QString& text)
{
    QString hex = compact(text);
    enum class Token
    {
        None,
        Crc16,
        Sum8
    } token = Token::None;
    // The token has to come off before the hex is parsed. Blanks are already gone, so "CRC 16"
    // counts as well.
    if (hex.endsWith(QLatin1String("CRC16"))) {
        token = Token::Crc16;
        hex.chop(5);
    } else if (hex.endsWith(QLatin1String("SUM8"))) {
        token = Token::Sum8;
        hex.chop(4);
    }
    // Empty hex yields no bytes, so a reply made of the token alone is refused.
    std::optional<QByteArray> bytes = hexBytes(hex);
    if (!bytes)
        return std::nullopt;
    switch (token) {
    case Token::Crc16: {
        const Proto::HexPair crc = Proto::Crc16Modbus(hex);
        bytes->append(*hexBytes(crc.first + crc.second));
        break;
    }
    case Token::Sum8:
        bytes->append(char(Proto::ChecksumSum8(hex)));
        break;
    case Token::None:
        break;
    }
    return bytes;
}

bool AutoReply::Matches(const QList<int>& pattern, QByteArrayView block, bool inBlock)
{
    const qsizetype n = pattern.size();
    if (n == 0 || block.size() < n || (!inBlock && block.size() != n))
        return false;
    const auto matchesAt = [&](qsizetype at) {
        for (qsizetype i = 0; i < n; ++i) {
            // A negative entry skips the comparison. The cast matters where char is signed: a
            // received FF would read as -1 and never equal 255.
            if (pattern[i] >= 0 && uchar(block[at + i]) != pattern[i])
                return false;
        }
        return true;
    };
    // The last offset at which the pattern still fits: 2 bytes in a block of 5 give 3, so offsets
    // 0 to 3 are tried. A whole-block match has equal lengths and needs only offset 0.
    const qsizetype last = inBlock ? block.size() - n : 0;
    for (qsizetype at = 0; at <= last; ++at) {
        if (matchesAt(at))
            return true;
    }
    return false;
}

QString AutoReply::RowError(const AutoReplyRow& row)
{
    if (!ParsePattern(row.pattern))
        return QStringLiteral("Chybný přijatý vzor: \"%1\"").arg(row.pattern);
    if (!ReplyBytes(row.reply))
        return QStringLiteral("Chybná odpověď: \"%1\"").arg(row.reply);
    if (row.delayMs < 0 || row.delayMs > AutoReplyRow::MaxDelayMs)
        return QStringLiteral("Zpoždění musí být 0 až %1 ms.").arg(AutoReplyRow::MaxDelayMs);
    return {};
}

QList<AutoReplyRow> AutoReply::Load(const IniFile& ini, const QString& profile)
{
    QList<AutoReplyRow> rows;
    // A negative count loads no rows and a huge one is capped, which bounds the loop. Pattern and
    // reply texts are taken unchecked here; setRows leaves out the unusable ones.
    const qint64 count =
        std::clamp<qint64>(ini.readInteger(profile, QStringLiteral("Count"), 0), 0, 10000);
    for (int r = 0; r < count; ++r) {
        AutoReplyRow row;
        row.pattern = ini.readString(profile, key("Pattern", r));
        row.reply = ini.readString(profile, key("Reply", r));
        row.delayMs = int(std::clamp<qint64>(ini.readInteger(profile, key("Delay", r), 0), 0,
                                             AutoReplyRow::MaxDelayMs));
        row.inBlock = ini.readBool(profile, key("InBlock", r), false);
        row.enabled = ini.readBool(profile, key("On", r), true);
        rows.append(row);
    }
    return rows;
}

bool AutoReply::Save(IniFile& ini, const QString& profile, const QList<AutoReplyRow>& rows)
{
    ini.beginBatch();
    // Without this, keys of higher-numbered rows would stay in the section after the list gets
    // shorter.
    ini.eraseSection(profile);
    ini.writeInteger(profile, QStringLiteral("Count"), rows.size());
    for (int r = 0; r < rows.size(); ++r) {
        const AutoReplyRow& row = rows[r];
        ini.writeString(profile, key("Pattern", r), row.pattern);
        ini.writeString(profile, key("Reply", r), row.reply);
        ini.writeInteger(profile, key("Delay", r), row.delayMs);
        ini.writeBool(profile, key("InBlock", r), row.inBlock);
        ini.writeBool(profile, key("On", r), row.enabled);
    }
    return ini.endBatch();
}

AutoResponder::AutoResponder(CapturePipeline& pipeline, SendComposer& composer, QObject* parent)
    : QObject(parent), m_pipeline(pipeline), m_composer(composer)
{
    connect(&pipeline, &CapturePipeline::blockReceived, this, &AutoResponder::received);
}

void AutoResponder::setRows(const QList<AutoReplyRow>& rows)
{
    m_rows = rows;
    m_compiled.clear();
    for (int r = 0; r < rows.size(); ++r) {
        const AutoReplyRow& row = rows[r];
        if (!row.enabled || !AutoReply::RowError(row).isEmpty())
            continue;
        // RowError has already parsed both texts, so both optionals hold a value. r is stored
        // because skipped rows shift positions: with row 0 disabled, row 1 becomes the first rule
        // but still reports 1.
        m_compiled.append({r, *AutoReply::ParsePattern(row.pattern),
                           Conv::BytesToHexText(*AutoReply::ReplyBytes(row.reply)), row.delayMs,
                           row.inBlock});
    }
}

void AutoResponder::received(const QByteArray& block)
{
    // Blocks arriving while disabled or paused are dropped, not queued for later.
    if (!m_enabled || m_pipeline.Paused())
        return;
    for (const Compiled& rule : std::as_const(m_compiled)) {
        if (!AutoReply::Matches(rule.pattern, block, rule.inBlock))
            continue;
        // hex and row are copied because setRows may clear m_compiled during the delay; a reply
        // already waiting still goes out with its old bytes. With this as the context object, the
        // callback does not run once the responder is destroyed.
        QTimer::singleShot(rule.delayMs, Qt::PreciseTimer, this,
                           [this, hex = rule.replyHex, row = rule.row] {
                               // Checked again because either state can change during the delay.
                               if (!m_enabled || m_pipeline.Paused())
                                   return;
                               Q_EMIT replied(row, m_composer.SendBytes(hex, false, true));
                           });
        // One block starts at most one reply, so row order decides between overlapping patterns.
        return;
    }
}
