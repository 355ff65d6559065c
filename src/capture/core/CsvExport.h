#pragma once

// Qt
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

class CaptureStore;
class FileDialogs;

enum class CsvForm
{
    Hex,  // each line is the stored row text
    Ascii // each byte as its Windows-1250 character, control characters as 0xFF, quoted
};

// Appends the CSV line of one stored row text, CR LF included.
void AppendCsvLine(QByteArray& out, QByteArrayView rowText, CsvForm form);

// Writes every stored row, first to last, as one CSV line. The file appears only when it is
// complete; a failure leaves any previous file as it was. Throws IoError.
void ExportCsv(const CaptureStore& store, const QString& fileName, CsvForm form);

// The export action: the form question, the save dialog, the export and its message.
void Menu_Soubor_ExportovatCSVClick(const CaptureStore& store, FileDialogs* dialogs);
