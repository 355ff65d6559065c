/*
 * Shows the clipboard's text in a read-only viewer and refills it when the clipboard changes.
 * Showing the dialog and the clipboard's dataChanged signal both lead to showClipboard, which
 * reads nothing while the dialog is hidden; hiding it empties the viewer.
 */
#include "analysis/widgets/TDlg_ObsahSchranky.h"

// Qt
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TDlg_ObsahSchranky::TDlg_ObsahSchranky(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Dlg_ObsahSchranky"));
    setWindowTitle(QStringLiteral("Obsah schránky systému MS Windows"));
    setModal(false);
    resize(480, 300);
    auto* column = new QVBoxLayout(this);
    ClipboardViewer = new QPlainTextEdit(this);
    ClipboardViewer->setObjectName(QStringLiteral("ClipboardViewer"));
    ClipboardViewer->setReadOnly(true);
    column->addWidget(ClipboardViewer);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("Butt_OK"));
    buttons->addWidget(ok);
    buttons->addStretch(1);
    column->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::close);
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
            &TDlg_ObsahSchranky::showClipboard);
}

void TDlg_ObsahSchranky::showEvent(QShowEvent* event)
{
    // Qt marks the widget visible before it sends the show event, so the isVisible() test in
    // showClipboard passes here.
    showClipboard();
    QDialog::showEvent(event);
}

void TDlg_ObsahSchranky::hideEvent(QHideEvent* event)
{
    // Drops the copied text, so a hidden dialog does not keep old clipboard contents.
    ClipboardViewer->clear();
    QDialog::hideEvent(event);
}

void TDlg_ObsahSchranky::showClipboard()
{
    if (isVisible())
        ClipboardViewer->setPlainText(QGuiApplication::clipboard()->text());
}
