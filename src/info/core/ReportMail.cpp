/*
 * Composes the mail of a user's problem report from the program, the system and the user's own
 * text, and returns it without sending it.
 */
#include "info/core/ReportMail.h"

#include "base/core/Conversions.h"
#include "diagnostics/core/TVOXApplication.h"

namespace Info {

MailRequest ProblemReportMail(const QString& reportType, const QString& text,
                              const TVOXApplication& app)
{
    const QString program = app.titleAndVersion();
    // Each item is one line of the body; the empty one separates the heading from the data. The
    // user's text may hold several lines, so its line ends pass through CrLf to match the "\r\n"
    // that joins the items.
    const QStringList lines{QStringLiteral("Hlášení od uživatele programu: ") + program,
                            QString(),
                            QStringLiteral("Typ hlášení  : ") + reportType,
                            QStringLiteral("Verze Windows: ") + app.windows().systemDescription,
                            QStringLiteral("Procesor     : ") + Conv::ProcessorNameText(),
                            QStringLiteral("Paměť        : ") + app.windows().totalMemory,
                            QStringLiteral("Text hlášení : "),
                            MailSeparator(),
                            CrLf(text),
                            MailSeparator()};
    MailRequest mail;
    mail.set(QStringLiteral("to"), ReportAddress());
    mail.set(QStringLiteral("subject"), QStringLiteral("REPORT: ") + program);
    mail.set(QStringLiteral("body"), lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    return mail;
}

} // namespace Info
