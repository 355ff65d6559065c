#pragma once

// Qt
#include <QDialog>
// std
#include <array>

class QCheckBox;
class QComboBox;
class QLayout;
class QPushButton;
class QRadioButton;
class QSpinBox;
class CommSession;
class PortProfiles;
struct CommSettings;

// "Nastavení komunikace": the communication settings and the port profiles. Created once at
// start; its controls show the values held by the session's profiles.
class TDlg_SetComm : public QDialog
{
    Q_OBJECT
public:
    explicit TDlg_SetComm(CommSession& session, QWidget* parent = nullptr);

    void CPSET_PredvolbyChange();
    void Butt_UlozitPredvolbuClick();
    void Butt_UlozitJakoClick();
    void Butt_SmazatClick();
    void Butt_CpsetOKClick();
    void Butt_CpsetStornoClick();

    QComboBox* CPSET_Predvolby;
    QPushButton* Butt_UlozitJako;
    QPushButton* Butt_UlozitPredvolbu;
    QPushButton* Butt_Smazat;
    QComboBox* CPSET_PORT;
    QComboBox* CPSET_PORT2; // the port list with an empty entry first (no second port)
    QCheckBox* CPSET_Preposilat;
    QComboBox* CPSET_BAUD;
    QComboBox* CPSET_DATAB;
    QComboBox* CPSET_STOPB;
    QComboBox* CPSET_PARITA;
    QComboBox* CPSET_FLOW;
    QSpinBox* CPSET_TIMEOUT;
    QCheckBox* CPSET_RTS;
    QCheckBox* CPSET_DTR;
    QComboBox* CPSET_TermEnter; // what Enter sends in the terminal: "CR", "LF", "CR LF"
    QCheckBox* CPSET_TermEcho;  // typed characters shown in the terminal
    QCheckBox* CPSET_ZnovuOtevrit;
    std::array<QCheckBox*, 4> CPSET_NevysilatPri; // CTS, DSR, DCD, Ring
    std::array<QCheckBox*, 4> CPSET_VysilatPri;
    QCheckBox* CPSET_OmezTimeout;
    QSpinBox* CPSET_OmezTimeOutHod;
    QSpinBox* CPSET_OmezTimeOutMin;
    QSpinBox* CPSET_OmezTimeOutSec;
    QRadioButton* CPSET_OmezOdeslat;
    QRadioButton* CPSET_OmezZrusit;
    QPushButton* Butt_CpsetOK;
    QPushButton* Butt_CpsetStorno;

    // Esc and the window frame act as "Storno".
    void reject() override;

private:
    // Building: the profile row, the line settings, the send restrictions and OK/Storno.
    void createControls();
    QLayout* createProfileRow();
    QLayout* createLineControls();
    QWidget* createRestrictionGroup();
    QLayout* createButtons();
    // Wiring: the buttons and the profile list, and every control that edits the values.
    void connectButtons();
    void connectEdits();
    void showList();
    void showValues();
    void enableTimeoutControls();
    // The user changed a control.
    void edited();
    [[nodiscard]] CommSettings controlValues() const;

    CommSession& m_session;
    PortProfiles& m_profiles;
    bool m_showing = false;
};
