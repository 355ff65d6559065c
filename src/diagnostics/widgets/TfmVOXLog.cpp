/*
 * Shows a copy of the log's lines in a read-only window; entries added later appear only after the
 * next showLog. The window is built once and can be refilled and shown again.
 */
#include "diagnostics/widgets/TfmVOXLog.h"

#include "base/widgets/FixedPitchFont.h"
#include "diagnostics/core/TVOXLogFile.h"

// Qt
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfmVOXLog::TfmVOXLog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmVOXLog"));
    setModal(false);
    resize(720, 480);

    Memo_Log = new QPlainTextEdit(this);
    Memo_Log->setObjectName(QStringLiteral("Memo_Log"));
    Memo_Log->setReadOnly(true);
    Memo_Log->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo_Log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo_Log->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo_Log->setFont(FixedPitchFont());

    Butt_Zavrit = new QPushButton(QStringLiteral("Zavřít"), this);
    Butt_Zavrit->setObjectName(QStringLiteral("Butt_Zavrit"));
    // Hiding keeps the object, so its owner can show the same window again.
    connect(Butt_Zavrit, &QPushButton::clicked, this, &QDialog::hide);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Butt_Zavrit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Memo_Log);
    layout->addLayout(buttons);
}

void TfmVOXLog::showLog(const TVOXLogFile& log, const QString& applicationTitle)
{
    setWindowTitle(applicationTitle + QStringLiteral(" - Log"));
    Memo_Log->setPlainText(log.lines().join(QLatin1Char('\n')));
    // The newest lines are at the end, so the view starts there.
    Memo_Log->moveCursor(QTextCursor::End);
    show();
    // show alone does not bring forward a window that is already open behind another.
    raise();
    activateWindow();
}
