#pragma once

// Qt
#include <QDialog>

class QComboBox;
class QPlainTextEdit;
class QPushButton;
class TVOXApplication;

// "Hlášení chyby / připomínky": a problem report, question, remark or suggestion mailed to the
// maker through the user's mail client. Not modal; the text and type stay for the next time.
class TDlg_ReportBug : public QDialog
{
    Q_OBJECT
public:
    explicit TDlg_ReportBug(TVOXApplication& app, QWidget* parent = nullptr);

    void Butt_OdeslatClick();

    QComboBox* CB_TypHlaseni;
    QPlainTextEdit* Memo_Text;
    QPushButton* Butt_Odeslat;
    QPushButton* Butt_Zavrit;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TVOXApplication& m_app;
};
