#include "capture/core/CsvExport.h"

#include "app/core/Dialogs.h"
#include "app/core/Errors.h"
#include "capture/core/CaptureRow.h"
#include "capture/core/Conversions.h"
#include "capture/core/DataFiles.h"

// Qt
#include <QIODevice>

namespace {

// Lines are handed to the file in pieces of about this size.
constexpr qsizetype kFlushSize = 1 << 20;

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The bytes of one byte field (two hex digits as a rule; anything else through the general
// conversion, which gives nothing for bad text).
QByteArray fieldBytes(QByteArrayView field)
{
    if (field.size() == 2) {
        const int hi = hexDigit(field[0]);
        const int lo = hexDigit(field[1]);
        if (hi >= 0 && lo >= 0)
            return QByteArray(1, char(hi * 16 + lo));
    }
    return Conv::HexTextToBytes(QString::fromLatin1(field), false);
}

void appendQuoted(QByteArray& out, QByteArrayView field)
{
    const bool quote = field.contains(' ') || field.contains('"') || field.contains(',');
    if (!quote) {
        out += field;
        return;
    }
    out += '"';
    for (const char c : field) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

} // namespace

void AppendCsvLine(QByteArray& out, const QByteArray& rowText, CsvForm form)
{
    if (form == CsvForm::Hex) {
        out += rowText;
        out += "\r\n";
        return;
    }
    qsizetype start = 0;
    for (int field = 0;; ++field) {
        const qsizetype comma = rowText.indexOf(',', start);
        const qsizetype end = comma < 0 ? rowText.size() : comma;
        const QByteArrayView text(rowText.constData() + start, end - start);
        if (field > 0)
            out += ',';
        if (field < 2 || text.isEmpty()) {
            appendQuoted(out, text);
        } else {
            QByteArray bytes = fieldBytes(text);
            for (char& b : bytes) {
                if (uchar(b) < 0x20)
                    b = char(0xFF);
            }
            appendQuoted(out, bytes);
        }
        if (comma < 0)
            break;
        start = comma + 1;
    }
    out += "\r\n";
}

void ExportCsv(const CaptureStore& store, const QString& fileName, CsvForm form)
{
    if (IsStoreFile(store, fileName))
        throw IoError(QStringLiteral("%1 is the capture store itself").arg(fileName));
    WriteFileAtomically(fileName, [&](QIODevice& out) {
        QByteArray lines;
        lines.reserve(kFlushSize + 1024);
        const auto flush = [&] {
            if (out.write(lines) != lines.size())
                throw IoError(
                    QStringLiteral("Cannot write %1: %2").arg(fileName, out.errorString()));
            lines.clear();
        };
        ReadStoredRows(store, [&](const char* records, qint64 rows) {
            for (qint64 i = 0; i < rows; ++i) {
                const char* record = records + i * kRecordSize;
                const int length = std::min<int>(uchar(record[0]), kRowTextMax);
                AppendCsvLine(lines, QByteArray::fromRawData(record + 1, length), form);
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
