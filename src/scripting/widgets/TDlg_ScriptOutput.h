#pragma once

// Qt
#include <QDialog>

class QLabel;
class QPlainTextEdit;

// "Výstup skriptu": the script's log lines, its errors and its verdict. Not modal.
class TDlg_ScriptOutput : public QDialog
{
    Q_OBJECT
public:
    // Lines kept; older ones are dropped.
    static constexpr int MaxLines = 5000;

    explicit TDlg_ScriptOutput(QWidget* parent = nullptr);

    void addLine(const QString& line);
    void addError(const QString& message);
    void showVerdict(bool passed, const QString& text);

    QPlainTextEdit* Text;
    QLabel* Lab_Verdict;
};
