#pragma once

// Qt
#include <QDialog>

class QPlainTextEdit;
class QPushButton;
class TVOXLogFile;

// The window that shows the application log's lines (not modal).
class TfmVOXLog : public QDialog
{
    Q_OBJECT
public:
    explicit TfmVOXLog(QWidget* parent = nullptr);

    // Fills the window with the log's lines and shows it; caption "<title> - Log".
    void showLog(const TVOXLogFile& log, const QString& applicationTitle);

    QPlainTextEdit* Memo_Log;
    QPushButton* Butt_Zavrit;
};
