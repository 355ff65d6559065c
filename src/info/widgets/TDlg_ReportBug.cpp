/*
 * Collects a report's type and text in a modeless window and hands them, with the application
 * object, to the mail functions. Sending and closing only hide the window, so its fields keep
 * their contents; showEvent then prepares it for each new opening.
 */
#include "info/widgets/TDlg_ReportBug.h"

#include "info/core/ReportMail.h"

// Qt
#include <QComboBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

// The application is kept by reference and used only when a report is sent, so it must outlive the
// dialog.
TDlg_ReportBug::TDlg_ReportBug(TVOXApplication& app, QWidget* parent) : QDialog(parent), m_app(app)
{
    setObjectName(QStringLiteral("Dlg_ReportBug"));
    setWindowTitle(QStringLiteral("Hlášení chyby / připomínky"));
    setModal(false);

    CB_TypHlaseni = new QComboBox(this);
    CB_TypHlaseni->setObjectName(QStringLiteral("CB_TypHlaseni"));
    // Editable, so the four entries are suggestions and the mail gets whatever text stands in the
    // box.
    CB_TypHlaseni->setEditable(true);
    CB_TypHlaseni->addItems({QStringLiteral("Chyba"), QStringLiteral("Dotaz"),
                             QStringLiteral("Připomínka"), QStringLiteral("Návrh")});
    CB_TypHlaseni->setCurrentText(QStringLiteral("Chyba"));
    CB_TypHlaseni->setMinimumWidth(180);
    Memo_Text = new QPlainTextEdit(this);
    Memo_Text->setObjectName(QStringLiteral("Memo_Text"));
    Memo_Text->setTabChangesFocus(true);
    Memo_Text->setFixedSize(460, 220);
    Butt_Odeslat = new QPushButton(QStringLiteral("Ode&slat ..."), this);
    Butt_Odeslat->setObjectName(QStringLiteral("Butt_Odeslat"));
    // An auto-default button would become the default one on getting the focus; with this off,
    // Close keeps that role and Enter does not send a report.
    Butt_Odeslat->setAutoDefault(false);
    Butt_Zavrit = new QPushButton(QStringLiteral("&Zavřít"), this);
    Butt_Zavrit->setObjectName(QStringLiteral("Butt_Zavrit"));
    Butt_Zavrit->setDefault(true);

    auto* typeRow = new QHBoxLayout;
    typeRow->addWidget(new QLabel(QStringLiteral("Typ hlášení:"), this));
    typeRow->addWidget(CB_TypHlaseni);
    typeRow->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Butt_Odeslat);
    buttons->addWidget(Butt_Zavrit);
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize); // single border
    layout->addLayout(typeRow);
    layout->addWidget(new QLabel(QStringLiteral("Text:"), this));
    layout->addWidget(Memo_Text);
    layout->addLayout(buttons);

    connect(Butt_Odeslat, &QPushButton::clicked, this, &TDlg_ReportBug::Butt_OdeslatClick);
    connect(Butt_Zavrit, &QPushButton::clicked, this, &QDialog::reject);
}

void TDlg_ReportBug::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, such as restoring a minimised window; they
    // must not move the window or change the selection.
    if (event->spontaneous())
        return;
    // The window's own centre is put on the screen's: with an available area of 1920 x 1080 at the
    // origin and a 500 x 320 window, (959, 539) - (249, 159) gives (710, 380).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    Memo_Text->setFocus();
    // With the previous text selected, typing replaces it, yet it can still be edited or sent
    // again.
    Memo_Text->selectAll();
}

void TDlg_ReportBug::Butt_OdeslatClick()
{
    // Composed before hiding: an exception from here would leave the window open with its text.
    Info::ComposeMail(
        Info::ProblemReportMail(CB_TypHlaseni->currentText(), Memo_Text->toPlainText(), m_app));
    hide();
}
