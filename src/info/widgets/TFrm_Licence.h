#pragma once

// Qt
#include <QDialog>

class QPlainTextEdit;
class QPushButton;

// The tool window with the licence agreement.
class TFrm_Licence : public QDialog
{
    Q_OBJECT
public:
    explicit TFrm_Licence(QWidget* parent = nullptr);

    QPlainTextEdit* Memo_Licence;
    QPushButton* Butt_OK;
};
