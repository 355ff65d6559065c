#pragma once

#include "diagnostics/core/ExceptionReport.h"

// Qt
#include <QDialog>
// std
#include <functional>

class QLabel;
class QPlainTextEdit;
class QPrinter;
class QPushButton;
class TVOXApplication;

// The report of an escaped error: message, type, details, the user's note, print, the log
// and the mail to the maker. Modal.
class TfmVOXException : public QDialog
{
    Q_OBJECT
public:
    // detailsAvailable: whether source positions can be found (shows "Detaily >>").
    // showLog opens the log window.
    TfmVOXException(TVOXApplication& app, bool detailsAvailable, std::function<void()> showLog,
                    QWidget* parent = nullptr);

    void fill(const ExceptionReport& report);
    [[nodiscard]] QString note() const;
    // The printer "&Tisk..." prints on (not owned); without one the system's default printer.
    void setPrinter(QPrinter* printer) { m_printer = printer; }

    // Closing the dialog logs a non-empty note and saves the log.
    void done(int result) override;

    void Butt_DetailyClick();
    void Butt_ZobrazitLogClick();
    void Butt_TiskClick();
    void Butt_OdeslatClick();

    QPlainTextEdit* Memo_Zprava;
    QLabel* LAB_Typ;
    QWidget* Panel_Detaily;
    QLabel* LAB_Cesta;
    QLabel* LAB_Verze;
    QLabel* LAB_Soubor;
    QLabel* LAB_Radek;
    QLabel* LAB_Trida;
    QLabel* LAB_Metoda;
    QLabel* LAB_Addresa;
    QLabel* LAB_TridaOdesil;
    QLabel* LAB_JmenoOdesil;
    QPlainTextEdit* Memo_Popis;
    QPushButton* Butt_Detaily;
    QPushButton* Butt_ZobrazitLog;
    QPushButton* Butt_Tisk;
    QPushButton* Butt_Odeslat;
    QPushButton* Butt_Zavrit;

private:
    void createControls();
    void print(QPrinter& printer);

    TVOXApplication& m_app;
    std::function<void()> m_showLog;
    QPrinter* m_printer = nullptr;
};
