#pragma once

// Qt
#include <QDialog>

class QPlainTextEdit;

// "Obsah schránky systému MS Windows": the system clipboard's text, following its changes.
// Not modal. The text is read only while the dialog is shown.
class TDlg_ObsahSchranky : public QDialog
{
    Q_OBJECT
public:
    explicit TDlg_ObsahSchranky(QWidget* parent = nullptr);

    QPlainTextEdit* ClipboardViewer;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void showClipboard();
};
