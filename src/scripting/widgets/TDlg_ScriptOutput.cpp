/*
 * Collects a script's log lines, errors and verdict in one read-only text, each stamped with the
 * time it was added. Plain lines arrive without bringing the window up, while an error or a
 * verdict also shows and raises it. A verdict goes to the label above the text and, through
 * addLine, into the log.
 */
#include "scripting/widgets/TDlg_ScriptOutput.h"

#include "base/widgets/FixedPitchFont.h"

// Qt
#include <QBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTime>

TDlg_ScriptOutput::TDlg_ScriptOutput(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Dlg_ScriptOutput"));
    setWindowTitle(QStringLiteral("Výstup skriptu"));
    setModal(false);
    resize(640, 360);
    auto* column = new QVBoxLayout(this);
    Lab_Verdict = new QLabel(this);
    Lab_Verdict->setObjectName(QStringLiteral("Lab_Verdict"));
    Lab_Verdict->hide();
    column->addWidget(Lab_Verdict);
    Text = new QPlainTextEdit(this);
    Text->setObjectName(QStringLiteral("Text"));
    Text->setReadOnly(true);
    Text->setMaximumBlockCount(MaxLines);
    Text->setFont(FixedPitchFont());
    column->addWidget(Text, 1);
    auto* close = new QPushButton(QStringLiteral("Zavřít"), this);
    // Push buttons in a dialog are auto-default, so without this Enter could hide the window.
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::hide);
    column->addWidget(close, 0, Qt::AlignRight);
}

void TDlg_ScriptOutput::addLine(const QString& line)
{
    Text->appendPlainText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz ")) + line);
}

void TDlg_ScriptOutput::addError(const QString& message)
{
    // The message is escaped because it is placed in HTML. Both arguments go into one arg call, so
    // a "%1" inside the message is not replaced again.
    Text->appendHtml(QStringLiteral("<span style=\"color:#C00000\">%1 %2</span>")
                         .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")),
                              message.toHtmlEscaped()));
    show();
    raise();
}

void TDlg_ScriptOutput::showVerdict(bool passed, const QString& text)
{
    const QString word = passed ? QStringLiteral("ÚSPĚCH") : QStringLiteral("NEÚSPĚCH");
    Lab_Verdict->setText(QStringLiteral("<b style=\"color:%1\">%2</b> %3")
                             .arg(passed ? QStringLiteral("#007000") : QStringLiteral("#C00000"),
                                  word, text.toHtmlEscaped()));
    Lab_Verdict->show();
    addLine(word + (text.isEmpty() ? QString() : QStringLiteral(": ") + text));
    show();
    raise();
}
