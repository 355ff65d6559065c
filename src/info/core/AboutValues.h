#pragma once

// Qt
#include <QString>

// The program's identity as the about dialog shows it, read from the identity values
// ("040504E2"); a missing value gives an empty text.
namespace Info {

struct AboutValues
{
    QString product;     // "ProductName"
    QString description; // "FileDescription"
    QString release;     // "FileVersion" up to its second dot: 2.5 of 2.5.7.31
    QString publication; // between the second and the third dot: 7
    QString build;       // after the third dot: 31
    QString date;        // "Datum"
    QString company;     // "CompanyName"
    QString author;      // "LegalCopyright"
    QString address;     // "Adresa firmy"
    QString phone;       // "Telefon"
    QString web;         // "WEB"
    QString email;       // "E-mail"
};

[[nodiscard]] AboutValues ReadAboutValues(const QString& programFile);
// Splits a version "a.b.c.d" into "a.b", "c" and "d" (missing parts empty).
void SplitVersion(const QString& version, QString& release, QString& publication, QString& build);

} // namespace Info
