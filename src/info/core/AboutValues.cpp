/*
 * Reads the identity values of a program file one by one and splits its version text into three
 * parts for display.
 */
#include "info/core/AboutValues.h"

#include "base/core/Conversions.h"

// Qt
#include <QStringList>

namespace Info {

void SplitVersion(const QString& version, QString& release, QString& publication, QString& build)
{
    const QStringList parts = version.split(QLatin1Char('.'));
    release = parts.mid(0, 2).join(QLatin1Char('.'));
    publication = parts.value(2);
    build = parts.mid(3).join(QLatin1Char('.'));
}

AboutValues ReadAboutValues(const QString& programFile)
{
    const auto value = [&programFile](const char* key) {
        return Conv::FileVersionText(programFile, QStringLiteral("040504E2"), QLatin1String(key));
    };
    AboutValues v;
    v.product = value("ProductName");
    v.description = value("FileDescription");
    SplitVersion(value("FileVersion"), v.release, v.publication, v.build);
    v.date = value("Datum");
    v.company = value("CompanyName");
    v.author = value("LegalCopyright");
    v.address = value("Adresa firmy");
    v.phone = value("Telefon");
    v.web = value("WEB");
    v.email = value("E-mail");
    return v;
}

} // namespace Info
