/*
 * Builds an xdg-email command line from a list of name=value pairs and starts it. ComposeMail
 * turns the request into arguments and passes them to the current hand-over, one replaceable
 * function shared by the whole program. The default hand-over runs a QProcess and reports the
 * outcome later through a callback, so the event loop must keep running for the end of the process
 * to be noticed.
 */
#include "diagnostics/core/ComposeMail.h"

#include "base/core/Dialogs.h"

// Qt
#include <QProcess>
#include <QRegularExpression>

void MailRequest::set(const QString& name, const QString& value)
{
    // An existing name keeps its place and only its value changes, so names stay unique and
    // pairs() keeps the order of first insertion.
    for (auto& pair : m_pairs) {
        if (pair.first == name) {
            pair.second = value;
            return;
        }
    }
    m_pairs.append({name, value});
}

QString MailRequest::value(const QString& name) const
{
    for (const auto& pair : m_pairs) {
        if (pair.first == name)
            return pair.second;
    }
    return {};
}

bool MailRequest::contains(const QString& name) const
{
    return std::any_of(m_pairs.begin(), m_pairs.end(),
                       [&name](const auto& pair) { return pair.first == name; });
}

namespace Info {

namespace {

// The process reports its end through done and deletes itself.
void startProcess(const QString& program, const QStringList& arguments,
                  std::function<void(bool)> done)
{
    auto* process = new QProcess;
    process->setProgram(program);
    process->setArguments(arguments);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, done](QProcess::ProcessError error) {
                         // The other errors are not reported here: after a crash, for example,
                         // finished follows and calls done. A failed start never reaches finished,
                         // so this split calls done once for either ending.
                         if (error != QProcess::FailedToStart)
                             return;
                         process->deleteLater();
                         done(false);
                     });
    QObject::connect(process, &QProcess::finished, process,
                     [process, done](int exitCode, QProcess::ExitStatus status) {
                         // The running lambda belongs to a connection of the process, so the
                         // process must outlive this call; deleteLater postpones the deletion
                         // until control is back in the event loop.
                         process->deleteLater();
                         done(status == QProcess::NormalExit && exitCode == 0);
                     });
    process->start();
}

MailHandOver& handOver()
{
    static MailHandOver current = startProcess;
    return current;
}

} // namespace

QString ReportAddress()
{
    return QStringLiteral(SERSCOPE_REPORT_ADDRESS);
}

QString MailSeparator()
{
    return QString(51, QLatin1Char('-'));
}

QString CrLf(const QString& text)
{
    // The pair stands first in the pattern so that it matches as one break: "a\r\nb\nc" becomes
    // "a\r\nb\r\nc", and text that already has CR LF stays unchanged.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    return QString(text).replace(lineBreak, QStringLiteral("\r\n"));
}

QString LineFeeds(const QString& text)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r"));
    return QString(text).replace(lineBreak, QStringLiteral("\n"));
}

QString MailProgram()
{
    return QStringLiteral("xdg-email");
}

QStringList MailArguments(const MailRequest& request)
{
    QStringList args{QStringLiteral("--utf8")};
    if (const QString subject = request.value(QStringLiteral("subject")); !subject.isEmpty())
        args << QStringLiteral("--subject") << subject;
    // xdg-email turns every line feed into CR LF itself.
    if (const QString body = request.value(QStringLiteral("body")); !body.isEmpty())
        args << QStringLiteral("--body") << LineFeeds(body);
    // Counting stops at the first gap: with attachment0 and attachment2 set, only attachment0 is
    // passed.
    for (int i = 0; request.contains(QStringLiteral("attachment%1").arg(i)); ++i)
        args << QStringLiteral("--attach") << request.value(QStringLiteral("attachment%1").arg(i));
    if (const QString to = request.value(QStringLiteral("to")); !to.isEmpty())
        args << to;
    return args;
}

MailHandOver SetMailHandOver(MailHandOver replacement)
{
    if (!replacement)
        replacement = startProcess;
    return std::exchange(handOver(), std::move(replacement));
}

void ComposeMail(const MailRequest& request)
{
    handOver()(MailProgram(), MailArguments(request), [](bool handedOver) {
        if (!handedOver)
            MessageDialog(QStringLiteral("Error while trying to send email"), MsgKind::Error, mbOk,
                          QStringLiteral("Error"));
    });
}

} // namespace Info
