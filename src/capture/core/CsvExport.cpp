#include "capture/core/CsvExport.h"

#include "app/core/Dialogs.h"
#include "app/core/Errors.h"
#include "capture/core/CaptureRow.h"
#include "capture/core/Conversions.h"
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

char asciiByte(char byte)
{
    return uchar(byte) < 0x20 ? char(0xFF) : byte;
}

bool needsQuotes(char c)
{
    return c == ' ' || c == '"' || c == ',';
}

// The ASCII-form field of every byte value, and the byte of every pair of hex digits.
struct ByteFields
{
    std::array<std::array<char, 4>, 256> text{};
    std::array<int, 256> size{};
    std::array<std::int16_t, 65536> pairValue{}; // -1: not two hex digits
    ByteFields()
    {
        for (int b = 0; b < 256; ++b) {
            const char c = asciiByte(char(b));
            auto& t = text[size_t(b)];
            int& n = size[size_t(b)];
            if (!needsQuotes(c)) {
                t[0] = c;
                n = 1;
            } else if (c == '"') {
                t = {'"', '"', '"', '"'};
                n = 4;
            } else {
                t = {'"', c, '"'};
                n = 3;
            }
        }
        for (int pair = 0; pair < 65536; ++pair) {
            const int hi = Conv::HexDigitValue(char16_t(pair >> 8));
            const int lo = Conv::HexDigitValue(char16_t(pair & 0xFF));
            pairValue[size_t(pair)] = std::int16_t(hi >= 0 && lo >= 0 ? hi * 16 + lo : -1);
        }
    }
};

const ByteFields& byteFields()
{
    static const ByteFields fields;
    return fields;
}

// Writes a field, quoted when it holds a space, a double quote or a comma.
char* putField(char* p, const char* field, qsizetype n)
{
    if (std::none_of(field, field + n, needsQuotes)) {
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

// A byte field that is not two hex digits: the general conversion, which gives nothing for bad
// text.
char* putOtherByteField(char* p, const char* field, qsizetype n)
{
    QByteArray bytes = Conv::HexTextToBytes(QString::fromLatin1(field, n), false);
    std::transform(bytes.begin(), bytes.end(), bytes.begin(), asciiByte);
    return putField(p, bytes.constData(), bytes.size());
}

// The ASCII form of a row text: fields 1 and 2 as they are, byte fields converted.
char* putAsciiLine(char* p, const char* s, const char* end)
{
    const ByteFields& fields = byteFields();
    for (int field = 0;; ++field) {
        // The byte of a field of two hex digits; -1 for any other field.
        const int byte = field >= 2 && end - s >= 2 && (end - s == 2 || s[2] == ',')
                             ? fields.pairValue[size_t(uchar(s[0]) << 8 | uchar(s[1]))]
                             : -1;
        if (byte >= 0) {
            std::memcpy(p, fields.text[size_t(byte)].data(), 4); // the buffer has room for all four
            p += fields.size[size_t(byte)];
            s += 2;
        } else {
            const char* start = s;
            while (s < end && *s != ',')
                ++s;
            if (field < 2)
                p = putField(p, start, s - start);
            else if (s > start)
                p = putOtherByteField(p, start, s - start);
        }
        if (s == end)
            return p;
        *p++ = ',';
        ++s;
    }
}

} // namespace

void AppendCsvLine(QByteArray& out, QByteArrayView rowText, CsvForm form)
{
    const qsizetype start = out.size();
    const qsizetype n = rowText.size();
    // A field grows at most to twice its length and two quotes; four bytes are written for a
    // byte field of two digits.
    out.resize(start + (form == CsvForm::Hex ? n : 5 * n + 4) + 2);
    char* p = out.data() + start;
    if (form == CsvForm::Hex) {
        std::memcpy(p, rowText.data(), size_t(n));
        p += n;
    } else {
        p = putAsciiLine(p, rowText.data(), rowText.data() + n);
    }
    *p++ = '\r';
    *p++ = '\n';
    out.resize(p - out.constData());
}

void ExportCsv(const CaptureStore& store, const QString& fileName, CsvForm form)
{
    WriteFromStoreAtomically(store, fileName, [&](QIODevice& out) {
        QByteArray lines;
        lines.reserve(kFlushSize + 1024);
        const auto flush = [&] {
            WriteAll(out, lines.constData(), lines.size(), fileName);
            lines.resize(0); // keeps the allocation
        };
        ReadStoredRows(store, [&](const char* records, qint64 rows) {
            for (qint64 i = 0; i < rows; ++i) {
                const char* record = records + i * kRecordSize;
                const int length = std::min<int>(uchar(record[0]), kRowTextMax);
                AppendCsvLine(lines, QByteArrayView(record + 1, length), form);
                if (lines.size() >= kFlushSize)
                    flush();
            }
        });
        flush();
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
