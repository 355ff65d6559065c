#pragma once

#include "port/core/SendComposer.h"

// Qt
#include <QGroupBox>
// std
#include <functional>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

// The sending group "Vysílání na port" (GroupBox1) of the main window: its controls show
// and edit the send composer's state.
class SendGroup : public QGroupBox
{
    Q_OBJECT
public:
    explicit SendGroup(SendComposer& composer, QWidget* parent = nullptr);

    QCheckBox* CB_PeriodSnd;
    QSpinBox* SendPeriod;
    QRadioButton* RB_HEX;
    QRadioButton* RB_AsciiAndHex;
    QComboBox* CB_HexAndAsc;
    QRadioButton* RB_Ascii;
    QCheckBox* CB_KonecRadku; // "Přidat konec řádku", under the ASCII box
    QRadioButton* RB_Text;
    QRadioButton* RB_Soubor;
    QComboBox* TextHex;
    QComboBox* TextAsc;
    QLineEdit* PeriodSoubor;
    QPushButton* PeriodSouborButton;
    QPushButton* Butt_Odeslat;

    // Asks for the file to send; returns an empty name when cancelled (tests replace it).
    std::function<QString()> chooseFile;

    void Butt_OdeslatClick();
    void PeriodSouborButtonClick();

private:
    void createControls();
    void connectControls();
    void showState();
    void placeTextBoxes();
    void formatClicked();

    SendComposer& m_composer;
    QGridLayout* m_grid = nullptr;
    QWidget* m_asciiHeader = nullptr;           // RB_Ascii with CB_KonecRadku
    JoinOrder m_placed = JoinOrder::AsciiFirst; // the order in which the boxes stand
};
