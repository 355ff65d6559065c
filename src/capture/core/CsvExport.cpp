#include "capture/core/CsvExport.h"

#include "base/core/Conversions.h"
#include "base/core/Dialogs.h"
#include "base/core/Errors.h"
#include "capture/core/CaptureRow.h"
#include "capture/core/DataFiles.h"

// Qt
#include <QIODevice>
// std
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace {

// Lines are handed to the file in pieces of about this size.
constexpr qsizetype kFlushSize = 1 << 20;
// Room for the line of a row text of n characters: a field grows at most to twice its length
// and two quotes, and every byte field is written as 8 bytes of which only the first count.
constexpr qsizetype lineRoom(qsizetype n)
{
    return 5 * n + 16;
}

char asciiByte(char byte)
{
    return uchar(byte) < 0x20 ? char(0xFF) : byte;
}

bool needsQuotes(char c)
{
    return c == ' ' || c == '"' || c == ',';
}

// The value of two characters as they lie in memory, the index of ByteFields::pairValue.
std::uint16_t charPair(const char* text)
{
    std::uint16_t pair;
    std::memcpy(&pair, text, sizeof pair);
    return pair;
}

// Per byte value: its ASCII-form field with the comma before it, padded to 8 bytes, and the
// field's size in the last of them; per pair of characters: their value as two hex digits.
struct ByteFields
{
    std::array<std::array<char, 8>, 256> field{};
    std::array<std::int16_t, 65536> pairValue{}; // -1: not two hex digits
    ByteFields()
    {
        for (int b = 0; b < 256; ++b) {
            const char c = asciiByte(char(b));
            auto& f = field[size_t(b)];
            if (!needsQuotes(c))
                f = {',', c, 0, 0, 0, 0, 0, 2};
            else if (c == '"')
                f = {',', '"', '"', '"', '"', 0, 0, 5};
            else
                f = {',', '"', c, '"', 0, 0, 0, 4};
        }
        pairValue.fill(-1);
        for (int hi = 0; hi < 256; ++hi) {
            for (int lo = 0; lo < 256; ++lo) {
                const int h = Conv::HexDigitValue(char16_t(hi));
                const int l = Conv::HexDigitValue(char16_t(lo));
                const char text[2] = {char(hi), char(lo)};
                if (h >= 0 && l >= 0)
                    pairValue[charPair(text)] = std::int16_t(h * 16 + l);
            }
        }
    }
};

const ByteFields& byteFields()
{
    static const ByteFields fields;
    return fields;
}

const char kCommas[kBytesPerRow + 1] = ",,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,";

// Writes a field, quoted when it holds a space, a double quote or a comma.
char* putField(char* p, const char* field, qsizetype n)
{
    if (std::none_of(field, field + n, needsQuotes)) {
        if (n > 0) // an empty field may have no storage at all
            std::memcpy(p, field, size_t(n));
        return p + n;
    }
    *p++ = '"';
    for (qsizetype i = 0; i < n; ++i) {
        if (field[i] == '"')
            *p++ = '"';
        *p++ = field[i];
    }
    *p++ = '"';
    return p;
}

// The byte fields of a row as the program stores it, from the comma before field 3: k fields of
// two hex digits, then 40 - k empty ones. Returns null for any other text.
char* putStoredByteFields(char* p, const char* s, const char* end)
{
    const qsizetype n = end - s;
    const qsizetype k = (n - kBytesPerRow) / 2;
    if (n < kBytesPerRow || n % 2 != 0 || k > kBytesPerRow)
        return nullptr;
    const ByteFields& fields = byteFields();
    int bad = 0;
    for (qsizetype i = 0; i < k; ++i, s += 3) {
        const int value = fields.pairValue[charPair(s + 1)];
        bad |= (value & ~0xFF) | (s[0] ^ ',');
        const auto& field = fields.field[uchar(value)];
        std::memcpy(p, field.data(), field.size());
        p += field[7];
    }
    const size_t empty = size_t(kBytesPerRow - k);
    if (bad != 0 || std::memcmp(s, kCommas, empty) != 0)
        return nullptr;
    std::memcpy(p, kCommas, empty);
    return p + empty;
}

// A byte field of any other text: the general conversion, which gives nothing for bad text.
char* putOtherByteField(char* p, const char* field, qsizetype n)
{
    QByteArray bytes = Conv::HexTextToBytes(QString::fromLatin1(field, n), false);
    std::transform(bytes.begin(), bytes.end(), bytes.begin(), asciiByte);
    return putField(p, bytes.constData(), bytes.size());
}

// The ASCII form of a row text: fields 1 and 2 as they are, byte fields converted.
char* putAsciiLine(char* p, const char* s, const char* end)
{
    // A row as the program stores it: a head without spaces or quotes, then its byte fields.
    const char* first = std::find(s, end, ',');
    const char* second = std::find(std::min(first + 1, end), end, ',');
    if (second != end && std::none_of(s, second, [](char c) { return c == ' ' || c == '"'; })) {
        std::memcpy(p, s, size_t(second - s));
        if (char* done = putStoredByteFields(p + (second - s), second, end))
            return done;
    }
    for (int field = 0;; ++field) {
        const char* start = s;
        s = std::find(s, end, ',');
        if (field < 2)
            p = putField(p, start, s - start);
        else if (s > start)
            p = putOtherByteField(p, start, s - start);
        if (s == end)
            return p;
        *p++ = ',';
        ++s;
    }
}

// Writes the CSV line of one row text, CR LF included, into room for lineRoom(n) bytes.
char* putCsvLine(char* p, const char* text, qsizetype n, CsvForm form)
{
    if (form == CsvForm::Hex) {
        std::memcpy(p, text, size_t(n));
        p += n;
    } else {
        p = putAsciiLine(p, text, text + n);
    }
    *p++ = '\r';
    *p++ = '\n';
    return p;
}

} // namespace

void AppendCsvLine(QByteArray& out, QByteArrayView rowText, CsvForm form)
{
    const qsizetype start = out.size();
    out.resize(start + lineRoom(rowText.size()));
    const char* end = putCsvLine(out.data() + start, rowText.data(), rowText.size(), form);
    out.resize(end - out.constData());
}

void ExportCsv(const CaptureStore& store, const QString& fileName, CsvForm form)
{
    WriteFromStoreAtomically(store, fileName, [&](QIODevice& out) {
        // One buffer for all lines, written out whenever it holds a piece.
        QByteArray lines(kFlushSize + lineRoom(kRowTextMax), Qt::Uninitialized);
        char* const begin = lines.data();
        char* p = begin;
        ReadStoredRows(store, [&](const char* records, qint64 rows) {
            for (qint64 i = 0; i < rows; ++i) {
                const char* record = records + i * kRecordSize;
                const int length = std::min<int>(uchar(record[0]), kRowTextMax);
                p = putCsvLine(p, record + 1, length, form);
                if (p - begin >= kFlushSize) {
                    WriteAll(out, begin, p - begin, fileName);
                    p = begin;
                }
            }
        });
        WriteAll(out, begin, p - begin, fileName);
    });
}

void Menu_Soubor_ExportovatCSVClick(const CaptureStore& store, FileDialogs* dialogs)
{
    const MsgButton answer = MessageDialog(
        QStringLiteral(
            "Přejete si exportovat data ve formátu HEX ?\r\nPokud zvolíte \"Ne\", data "
            "budou exportována jako ASCII.\r\nPo stisknutí tlačítka \"Storno\" se export "
            "zruší."),
        MsgKind::Confirmation, mbYes | mbNo | mbCancel);
    if ((answer != mbYes && answer != mbNo) || !dialogs)
        return;
    const QString fileName =
        dialogs->saveFileName(QStringLiteral("Zadejte soubor, do kterého se mají exportovat data"),
                              QStringLiteral("Soubory CSV (*.CSV)|*.CSV"), QStringLiteral("CSV"));
    if (fileName.isEmpty())
        return;
    try {
        ExportCsv(store, fileName, answer == mbYes ? CsvForm::Hex : CsvForm::Ascii);
    } catch (const SerScopeError&) {
        MessageDialog(QStringLiteral("Při exportování dat do: ") + fileName +
                          QStringLiteral(" nastala neznámá chyba"),
                      MsgKind::Error, mbOk);
        return;
    }
    MessageDialog(QStringLiteral("Data byla úspěšně exportována do: ") + fileName,
                  MsgKind::Information, mbOk);
}
