#pragma once

// Qt
#include <QList>
#include <QString>
#include <QStringList>
// std
#include <functional>
#include <utility>

// A mail for the user's mail client, as name=value pairs: "to", "subject", "body" and
// "attachment0", "attachment1", ... (the first missing number ends the attachments).
class MailRequest
{
public:
    void set(const QString& name, const QString& value);
    [[nodiscard]] QString value(const QString& name) const;
    [[nodiscard]] bool contains(const QString& name) const;
    [[nodiscard]] const QList<std::pair<QString, QString>>& pairs() const { return m_pairs; }

private:
    QList<std::pair<QString, QString>> m_pairs;
};

namespace Info {

// The recipient of problem and exception reports (a setting of the build).
[[nodiscard]] QString ReportAddress();
// The separator line of report mails: 51 minus signs.
[[nodiscard]] QString MailSeparator();
// Every line break of a text as carriage return and line feed.
[[nodiscard]] QString CrLf(const QString& text);
// Every line break of a text as a line feed alone.
[[nodiscard]] QString LineFeeds(const QString& text);

// The program that hands a mail to the desktop's mail client, and its arguments for a
// request; every text is one argument of its own, the body with line feeds as line ends.
[[nodiscard]] QString MailProgram();
[[nodiscard]] QStringList MailArguments(const MailRequest& request);

// Starts program with the arguments (never through a shell) and later calls done with true
// when the program took the mail. Tests install their own.
using MailHandOver = std::function<void(const QString& program, const QStringList& arguments,
                                        std::function<void(bool handedOver)> done)>;
// Installs a hand-over and returns the previous one; an empty one restores the default.
MailHandOver SetMailHandOver(MailHandOver handOver);

// Hands the mail to the user's mail client, where the user reviews and sends it. When no mail
// client can take it, "Error while trying to send email" is shown.
void ComposeMail(const MailRequest& request);

} // namespace Info
