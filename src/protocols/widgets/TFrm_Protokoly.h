#pragma once

#include "protocols/core/ChangeEditor.h"
#include "protocols/core/ProtocolBook.h"
#include "protocols/core/ProtocolPage.h"

// Qt
#include <QList>
#include <QWidget>
// std
#include <array>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableWidget;
class QTextEdit;
class QTimer;
class QToolButton;
class QTreeWidget;
class ProtocolSendTarget;

// The protocol window: one page per device protocol with its field list, the frame of the last
// build, sending and copying it, the change window with its template pickers and naming window,
// and the bindings between protocols. Created once and hidden; closing only hides it.
class TFrm_Protokoly : public QWidget
{
    Q_OBJECT
public:
    explicit TFrm_Protokoly(QWidget* parent = nullptr);

    ProtocolBook& book() { return m_book; }
    // Where "&Odeslat" and the copy button hand the frame (not owned; may be null).
    void setSendTarget(ProtocolSendTarget* target) { m_target = target; }
    // While the capture is paused, sending and copying are disabled.
    void setPaused(bool paused);
    // While hint is not empty the frames cannot be sent (two ports are listened to).
    void setSendBlocked(const QString& hint);
    // The main window's action: shows a hidden window, restores a minimised one, hides it
    // otherwise.
    void toggleShown();

    [[nodiscard]] int activePage() const;

    // Handlers, named after their controls.
    void PageControlChange();
    void ListDblClick(int page);
    void NoticeTimerTimer();
    void OpenChange(int field);
    void RB_ModeClick(Proto::ChangeMode mode);
    void ApplyChange(bool close);
    void ShowPicker(Proto::TemplateKind kind);
    void PickerOkClick(Proto::TemplateKind kind);
    void Butt_UlozitClick();
    void NazevOkClick();
    void Butt_OdeslatClick();
    void Butt_ZkopirovatClick();
    void CB_ZobrazitVysledekClick();
    void LabToClick(int page);
    void LabToPopupShow();
    void PopupItemClick(int target);
    void NactiVazby();

    // Controls, named as the program names them.
    QTabWidget* PageControl;
    std::array<QTableWidget*, Proto::PageCount> Lists{}; // <page>List
    std::array<QLabel*, Proto::PageCount> LabTo{};       // <page>LabTo
    std::array<QCheckBox*, Proto::PageCount> AutoInc{};  // <page>_AutoInc, null without one
    QLabel* LAB_Vazby;
    QCheckBox* CB_ZobrazitVysledek;
    QWidget* Panel_Vysledek;
    QTextEdit* VysledekHEX;
    QTextEdit* VysledekASC;
    QPushButton* Butt_Odeslat;
    QPushButton* Butt_Zkopirovat;
    QPushButton* Butt_Zavrit;
    QLabel* Panel_NelzeEditovat;
    QTimer* NelzeEditovatTimer;

    QWidget* ZmenitObsahWin;
    QRadioButton* RB_Hex;
    QRadioButton* RB_Asc;
    QLineEdit* TextToChngHex;
    QLineEdit* TextToChngAsc;
    QToolButton* Butt_HexSablony;
    QToolButton* Butt_AscSablony;
    QLabel* VybranaSablona_Hex;
    QLabel* VybranaSablona_Asc;
    QPushButton* Butt_ZmenitAZavrit;
    QPushButton* Butt_Zmenit;
    QPushButton* Butt_Storno;
    QPushButton* Butt_Ulozit;

    // The template pickers, HEX first.
    std::array<QWidget*, 2> PickerWin{}; // TextToChngHexWin, TextToChngAscWin
    std::array<QTreeWidget*, 2> PickerList{};
    std::array<QPushButton*, 2> PickerOk{};

    QWidget* NazevNovePolozky_Win;
    QComboBox* NazevNovePolozky;

    QWidget* VazbyWin;
    QTreeWidget* VazbyTree;

    QMenu* LabToPopup;
    QAction* ZadnemPopupItem;
    std::array<QAction*, Proto::PageCount> PopupItems{}; // <page>PopupItem

Q_SIGNALS:
    void shownChanged(bool shown);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createPages();
    void createResultArea();
    void createChangeWindow();
    void createPicker(Proto::TemplateKind kind);
    void createNamingWindow();
    void createBindingsWindow();
    void createPopup();
    QWidget* createToolWindow(const char* name, const QString& caption);
    void showToolWindow(QWidget* window);

    void refreshList(int page);
    void refreshTarget(int page);
    void refreshResult();
    void syncEditor();
    // Reads the changed field's templates of the kind from its file and lists them.
    void fillPicker(Proto::TemplateKind kind);
    QLineEdit* modeEdit() const;
    void setModeAfterBuild(int page);

    ProtocolBook m_book;
    Proto::ChangeEditor m_editor;
    ProtocolSendTarget* m_target = nullptr;
    std::array<QList<Proto::FrameTemplate>, 2> m_templates;
    int m_changeField = 0;
    bool m_settingUp = false;
    bool m_neverShown = true;
    bool m_paused = false;
    QString m_sendBlocked;
};
