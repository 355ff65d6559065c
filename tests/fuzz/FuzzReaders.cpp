/*
 * Drives the program's text and file readers with arbitrary bytes and returns an empty text, or a
 * message naming the property that broke. Several targets take a choice from the first byte and
 * read the rest as content. They share one temporary folder, so files from one run are still there
 * in the next; SendHistory and ProtocolFileText therefore write their input files anew before
 * reading. Targets() ties the functions to names and FindTarget looks a name up for the callers
 * that run them.
 */
#include "FuzzTargets.h"

#include "base/core/Conversions.h"
#include "base/core/Errors.h"
#include "base/core/IniFile.h"
#include "capture/core/CapturePipeline.h"
#include "capture/core/CaptureStore.h"
#include "capture/core/CaptureWindow.h"
#include "diagnostics/core/TVOXMapFile.h"
#include "info/core/RtfReader.h"
#include "port/core/CaptureFeed.h"
#include "port/core/SendComposer.h"
#include "port/core/SendRestrictions.h"
#include "port/core/Terminal.h"
#include "protocols/core/ChangeEditor.h"
#include "protocols/core/FrameBuilder.h"
#include "protocols/core/ProtocolFile.h"

#include "support/FakeSerialDevice.h"
#include "support/ScriptedDialogs.h"
#include "support/TempAppDir.h"

// Qt
#include <QDir>
#include <QFile>
// std
#include <algorithm>

namespace Fuzz {

namespace {

// One program folder for the process: the readers that take files find them there.
TempAppDir& workspace()
{
    // Made on the first call and kept until the process ends, so every run works on the same
    // paths.
    static TempAppDir dir;
    return dir;
}

// The first byte chooses, the rest is the content.
int selector(const QByteArray& input, int count)
{
    // Empty input chooses 0, because front() needs at least one byte. The cast keeps bytes from
    // 0x80 up from giving a negative index; with a count of 2, the byte 0x07 gives 1.
    return input.isEmpty() ? 0 : uchar(input.front()) % count;
}

// For an empty input or a single byte mid(1) is empty, so callers need no length check.
QByteArray content(const QByteArray& input)
{
    return input.mid(1);
}

// The sending group over a fake port, with its own settings file and history folder.
struct SendRig
{
    // The order of the members matters: window takes the store, pipeline the window, and composer
    // the device, pipeline, restrictions and settings. Each must stand below what it is built
    // from, and destruction then runs the other way.
    ScriptedDialogs dialogs;
    FakeSerialDevice device;
    CaptureStore store{workspace().file(QStringLiteral("$DATA$.TMP"))};
    CaptureWindow window{store};
    CapturePipeline pipeline{window};
    SendRestrictions restrictions{[] { return RestrictionSettings{}; }};
    IniFile settings{workspace().file(QStringLiteral("send.ini"))};
    SendComposer composer{device, pipeline, restrictions, settings};
    CaptureFeed feed{device, pipeline, 0};

    SendRig() { device.open(); }
    // The body runs while all members still exist, so the store is cleared before anything built
    // on it goes. The next rig uses the same $DATA$.TMP path.
    ~SendRig() { store.clear(); }
};

// Checks that a read-and-write of one key changes only that key; `written` is the content
// after the write.
QString checkOneKeyWritten(const IniFile& before, const QByteArray& written, IniFile::Utf8 utf8,
                           const QString& section, const QString& key, const QString& value)
{
    // The content comes from parse(), read in the same UTF-8 mode as the original so that both
    // sides decode alike.
    IniFile after(workspace().file(QStringLiteral("none.ini")), utf8);
    after.parse(written);
    // A write may make a file valid UTF-8 or spoil that; only AddrPair.def is read that way,
    // and the program never writes it.
    if (after.encoding() != before.encoding())
        return {};
    // The default differs from the value the caller writes, so a key that got lost is reported
    // here too.
    if (after.readString(section, key, QStringLiteral("(missing)")) != value)
        return QStringLiteral("the value written to [%1] %2 does not read back").arg(section, key);
    // Only keys present before the write are walked, so a newly added key needs no exception.
    for (const QString& s : before.sections()) {
        for (const QString& k : before.keys(s)) {
            // Names are compared without regard to case: a write to [a] K may land in key k of
            // [A], and that must not count as a change to another key.
            const bool same = s.compare(section, Qt::CaseInsensitive) == 0 &&
                              k.compare(key, Qt::CaseInsensitive) == 0;
            if (!same && after.readString(s, k) != before.readString(s, k))
                return QStringLiteral("writing one key changed another: [%1] %2").arg(s, k);
        }
    }
    return {};
}

} // namespace

// Checks three properties in turn: parsing and writing gives the same bytes, writing each value
// back as read changes nothing, and writing one key leaves the others alone. UTF-16 content goes
// through the first check only.
QString IniFileText(const QByteArray& input)
{
    // An even first byte or an empty input picks WithBomOnly, an odd one WhenValid.
    const IniFile::Utf8 utf8 =
        selector(input, 2) == 0 ? IniFile::Utf8::WithBomOnly : IniFile::Utf8::WhenValid;
    const QByteArray bytes = content(input);
    IniFile ini(workspace().file(QStringLiteral("none.ini")), utf8);
    ini.parse(bytes);
    if (ini.toBytes() != bytes)
        return QStringLiteral("read and written unchanged, the bytes differ");
    if (ini.encoding() == IniFile::Encoding::Utf16)
        return {};

    // Values keep their bytes when written again unchanged; then one key of the file and a
    // new one are written.
    const QStringList sections = ini.sections();
    // No end of the batch follows; the result is taken with toBytes() instead.
    ini.beginBatch();
    for (const QString& s : sections) {
        for (const QString& k : ini.keys(s))
            ini.writeString(s, k, ini.readString(s, k));
    }
    if (ini.toBytes() != bytes)
        return QStringLiteral("a value written as read changed the bytes");
    // Blanks at both ends, quotes and an equals sign are what an INI reader could strip or split
    // at, so the value reads back only if writer and reader agree on them.
    const QString value = QStringLiteral(" v=\"1\" ");
    // Each write starts from a fresh copy of the original bytes, so one write cannot hide or cause
    // a difference in the next. The comparison is against `ini`, which the check above has shown
    // to hold those bytes still.
    const auto writeOne = [&](const QString& section, const QString& key) {
        IniFile copy(workspace().file(QStringLiteral("none.ini")), utf8);
        copy.parse(bytes);
        copy.beginBatch();
        copy.writeString(section, key, value);
        return checkOneKeyWritten(ini, copy.toBytes(), utf8, section, key, value);
    };
    QString broken;
    if (!sections.isEmpty()) {
        // The length picks the section, so the choice varies between inputs but repeats for the
        // same one: 10 bytes and 3 sections give section 1.
        const QString& s = sections.at(bytes.size() % sections.size());
        const QStringList keys = ini.keys(s);
        // A section without keys gets a new one, since front() needs a key to be there.
        broken = writeOne(s, keys.isEmpty() ? QStringLiteral("New") : keys.front());
        if (broken.isEmpty())
            broken = writeOne(s, QStringLiteral("AddedKey"));
    }
    // This write also runs when the content has no section, so adding to an empty file is covered.
    if (broken.isEmpty())
        broken = writeOne(QStringLiteral("Added Section"), QStringLiteral("K"));
    return broken;
}

// Both files have to be in the folder before LoadSettings reads it. Each history is then checked
// for its length and for items that span lines.
QString SendHistory(const QByteArray& input)
{
    // The two files from one input: TextAsc.DAT up to the first zero byte, TextHex.DAT after.
    const qsizetype split = input.indexOf('\0');
    // The bytes "ab", zero, "cd" give "ab" to the first file and "cd" to the second; further zero
    // bytes stay in the second. Without a zero byte both files get the whole input.
    workspace().writeFile(QStringLiteral("TextAsc.DAT"), split < 0 ? input : input.left(split));
    workspace().writeFile(QStringLiteral("TextHex.DAT"), split < 0 ? input : input.mid(split + 1));
    SendRig rig;
    rig.composer.LoadSettings(workspace().path());
    for (const QStringList* history : {&rig.composer.historyAsc(), &rig.composer.historyHex()}) {
        if (history->size() > SendComposer::HistoryItems)
            return QStringLiteral("a history beyond its bound was read");
        for (const QString& item : *history) {
            if (item.contains(u'\n'))
                return QStringLiteral("a history item holds a line break");
        }
    }
    return {};
}

// Stores the input as the .ini file of one protocol page, reads the field contents and templates
// from it, checks their lengths and builds a frame from whatever was read.
QString ProtocolFileText(const QByteArray& input)
{
    const Proto::ProtocolPage& page = Proto::Page(selector(input, Proto::PageCount));
    QDir().mkpath(workspace().file(QStringLiteral("Protokoly")));
    // A file left for this page by an earlier run is removed before the new one is written.
    QFile::remove(Proto::ProtocolFilePath(page));
    workspace().writeFile(QStringLiteral("Protokoly/") + page.name + QStringLiteral(".ini"),
                          content(input));
    // A copy, so the loaded contents do not end up in the page, which later runs use again.
    QList<Proto::FrameField> fields = page.fields;
    Proto::LoadFieldContents(page, fields);
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (fields[i].hex.size() > Proto::MaxFieldText)
            return QStringLiteral("a field beyond the length limit was read");
        for (const auto kind : {Proto::TemplateKind::Hex, Proto::TemplateKind::Ascii}) {
            for (const Proto::FrameTemplate& t : Proto::ReadTemplates(page, int(i), kind)) {
                if (t.content.size() > Proto::MaxFieldText)
                    return QStringLiteral("a template beyond the length limit was read");
            }
        }
        (void)Proto::ReadTemplateNames(page, int(i));
    }
    (void)Proto::BuildFrame(page.index, fields);
    return {};
}

// Fills the fields directly, without a file, and expects the frame's hex to be the hex contents of
// the fields joined in order.
QString FrameFields(const QByteArray& input)
{
    // Lines fill the fields' HEX contents, then their ASCII contents.
    const Proto::ProtocolPage& page = Proto::Page(selector(input, Proto::PageCount));
    QList<Proto::FrameField> fields = page.fields;
    const QStringList lines = Conv::BytesToText(content(input)).split(u'\n');
    for (qsizetype i = 0; i < lines.size() && i < 2 * fields.size(); ++i) {
        Proto::FrameField& f = fields[i % fields.size()];
        (i < fields.size() ? f.hex : f.ascii) = lines[i];
    }
    const Proto::BuildResult result = Proto::BuildFrame(page.index, fields);
    QString hex;
    for (const Proto::FrameField& f : fields)
        hex += f.hex;
    if (result.hex != hex)
        return QStringLiteral("the frame is not its fields' contents");
    // The index counterField is used only on pages that have a counter. A ConvertError is an
    // accepted answer to text that is no counter value; any other exception leaves the target.
    if (page.hasAutoInc()) {
        try {
            (void)Proto::NextCounterText(fields[page.counterField].hex);
        } catch (const ConvertError&) {
        }
    }
    return {};
}

// Takes the input both as typed text and as raw bytes. Hex conversion is checked in both
// directions, then the ASCII edit, pasting, and sending over the fake port.
QString HexText(const QByteArray& input)
{
    const QString text = Conv::BytesToText(input);
    const QByteArray bytes = Conv::HexTextToBytes(text, false);
    // An empty result is let through, as there are no bytes to format back. Case is ignored
    // because "4a" and "4A" both mean the byte 0x4A and formatting can give only one of them.
    if (!bytes.isEmpty() && Conv::BytesToHexText(bytes).compare(text, Qt::CaseInsensitive) != 0)
        return QStringLiteral("parsed hex does not format back to its text");
    if (Conv::HexTextToBytes(Conv::BytesToHexText(input), false) != input)
        return QStringLiteral("formatted bytes do not parse back");
    if (Proto::AsciiEditBytes(Proto::AsciiEditText(input)) != input)
        return QStringLiteral("the ASCII edit's text does not give its bytes back");
    (void)Proto::AsciiEditBytes(text);
    // Pasted text is cleaned to hex digits, or left as it is.
    const QString pasted = PastedHexText(text);
    // Spelled out as ranges because QChar::isDigit would also accept digits of other scripts.
    const auto hexDigit = [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    };
    // An empty result passes as well, since all_of is true for an empty range.
    if (pasted != text && !std::all_of(pasted.cbegin(), pasted.cend(), hexDigit))
        return QStringLiteral("pasted text became something other than hex digits");
    (void)Proto::AsciiOf(text, false);
    (void)Proto::AsciiOf(text, true);
    try {
        (void)Conv::HexTextToValue(text);
    } catch (const ConvertError&) {
    }

    // The sending group sends exactly the bytes the text stands for.
    SendRig rig;
    const int sent = rig.composer.SendBytes(text, true, false);
    const QByteArray expected = Conv::HexTextToBytes(Conv::CzechUpperCase(text), false);
    // Both outcomes are held to the text: a send must have written exactly the expected bytes, in
    // however many writes, and a refusal is right only when the text gives no bytes.
    if (sent >= 0 && rig.device.writes.join() != expected)
        return QStringLiteral("the sending group sent other bytes than its hex text");
    if (sent < 0 && !expected.isEmpty())
        return QStringLiteral("valid hex was not sent");
    return {};
}

// Gives the bytes to one session in blocks and, if they are few enough, to a second one at once.
// An escape sequence cut by a block's end must therefore read the same as an uncut one.
QString TerminalReceived(const QByteArray& input)
{
    // The first byte cuts the rest into blocks of that many bytes (at least one).
    const qsizetype chunk = input.isEmpty() ? 1 : std::max(1, int(uchar(input.front())));
    const QByteArray bytes = content(input);
    SendRig rig;
    TerminalSession session(rig.device, rig.pipeline);
    session.setColumns(40);
    TerminalText text;
    // Seven bytes in blocks of 3 make blocks of 3, 3 and 1, as mid() shortens the last one. A
    // block size of 0 would never end the loop, hence the lower bound of one.
    for (qsizetype at = 0; at < bytes.size(); at += chunk) {
        const TerminalText part = session.textOf(bytes.mid(at, chunk));
        // Starts at -1 so that a run at offset 0 passes; after that offsets must rise strictly. It
        // is reset for each block because a run counts from the start of its own part. A run may
        // begin right at the end of the text.
        qsizetype from = -1;
        for (const TerminalText::Run& run : part.runs) {
            if (run.from <= from || run.from > part.text.size())
                return QStringLiteral("the styles are not in order within their text");
            from = run.from;
            for (const qint8 colour : {run.style.foreground, run.style.background}) {
                if (colour < TerminalStyle::DefaultColour || colour > 15)
                    return QStringLiteral("a colour outside the sixteen");
            }
        }
        text.append(part);
    }
    // A sequence is taken out whole or shown by its characters, never by its escape.
    if (text.text.contains(QChar(0x241B)))
        return QStringLiteral("an escape character is shown");
    // Below the scroll-back nothing is dropped, so the blocks give what the whole gives.
    if (bytes.size() < TerminalSession::ScrollBackLines) {
        // A new session, because the first one carries state from the blocks it has read. Its
        // width must match the first, or the texts could differ for that reason alone.
        TerminalSession whole(rig.device, rig.pipeline);
        whole.setColumns(40);
        const TerminalText once = whole.textOf(bytes);
        if (once.text != text.text)
            return QStringLiteral("blocks give other text than the whole");
        // The texts are equal at this point, so one index serves both. The style of a line break
        // is not compared, as no character shows it.
        for (qsizetype i = 0; i < once.text.size(); ++i) {
            if (once.styleAt(i) != text.styleAt(i) && once.text[i] != u'\n')
                return QStringLiteral("blocks give other colours than the whole");
        }
    }
    return {};
}

// There is no property to compare: the reader only has to come back from any input without a crash
// or an exception.
QString RtfText(const QByteArray& input)
{
    (void)Info::ReadRtf(input);
    return {};
}

// A map refused with SerScopeError is a valid outcome and ends the run; lookups are made only on a
// map that loaded.
QString MapFileText(const QByteArray& input)
{
    TVOXMapFile map;
    try {
        map.load(Conv::BytesToText(input).split(u'\n'), QStringLiteral("SerScope.map"));
    } catch (const SerScopeError&) {
        return {};
    }
    // The offsets reach from 0 to the highest 64-bit value, with one that follows the input's
    // size. The answers are dropped, and whatever moduleAt gives, even for an offset outside the
    // modules, goes on to lineAt.
    for (const quint64 offset :
         {quint64(0), quint64(0x10), quint64(0x1000), quint64(input.size()), ~quint64(0)}) {
        (void)map.moduleAt(offset);
        (void)map.symbolAt(offset);
        (void)map.lineAt(map.moduleAt(offset), offset);
    }
    return {};
}

const QList<Target>& Targets()
{
    // Built once and never changed, so the pointers FindTarget gives out stay valid. A name is
    // also the name of its folder under seeds, where the corpus test wants at least one file: a
    // new entry needs a seed, and a renamed one needs its folder renamed.
    static const QList<Target> targets{
        {"capture_file", &CaptureFileOpen},   {"capture_pipeline", &PipelineChunks},
        {"command_line", &CommandLine},       {"ini_file", &IniFileText},
        {"send_history", &SendHistory},       {"protocol_file", &ProtocolFileText},
        {"frame_builder", &FrameFields},      {"hex_text", &HexText},
        {"terminal_text", &TerminalReceived}, {"rtf_reader", &RtfText},
        {"map_file", &MapFileText},           {"addr_pair", &AddrPairDefinitions},
        {"search_pattern", &SearchPattern},   {"frame_check", &FrameCheck},
        {"capture_search", &CaptureSearch},
    };
    return targets;
}

// The name must match exactly, including case. The result is null for an unknown name, so callers
// have to check it before running the target.
const Target* FindTarget(const QString& name)
{
    for (const Target& t : Targets()) {
        if (name == QLatin1String(t.name))
            return &t;
    }
    return nullptr;
}

} // namespace Fuzz
