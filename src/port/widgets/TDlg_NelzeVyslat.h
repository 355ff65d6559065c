#pragma once

// Qt
#include <QDialog>
// std
#include <array>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class SendRestrictions;

// "Omezení vysílání, čeká se na změnu některých signálů": shows a held send, why it waits and
// the countdown. Created once at start, non-modal, shown while a send is held.
class TDlg_NelzeVyslat : public QDialog
{
    Q_OBJECT
public:
    explicit TDlg_NelzeVyslat(SendRestrictions& restrictions, QWidget* parent = nullptr);

    // Rows "Nelze vysílat při:", "Lze vysílat jen při:", "A jsou aktivní tyto signály:", each
    // with the labels CTS, DSR, DCD and Ring.
    std::array<std::array<QLabel*, 4>, 3> LineLabels;
    QWidget* Animation; // the waiting animation
    QLabel* LAB_PoUplynTimeoutu;
    QProgressBar* PROGR_OmezTimeOut;
    QLabel* LAB_OmezTimeOut;
    QLineEdit* TextKOdeslHEX;
    QLineEdit* TextKOdeslASC;
    QPushButton* Butt_IgnorovatAVyslat;
    QPushButton* Butt_ZrusitTimeout;
    QPushButton* Butt_ZavritAZrusit;

    // Esc and the window frame drop the held send.
    void reject() override;

private:
    void showState();

    SendRestrictions& m_restrictions;
};
