#pragma once

#include "protocols/core/ProtocolBook.h"
#include "protocols/core/ProtocolPage.h"

// Qt
#include <QWidget>
// std
#include <array>

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTextEdit;
class QTimer;
class QTreeWidget;
class ChangeWindow;
class ProtocolSendTarget;

// The protocol window: one page per device protocol with its field list, the frame of the last
// build, sending and copying it, the change window (ChangeWindow) that edits a field, and the
// bindings between protocols. Created once and hidden; closing only hides it.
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

    // The change window with its template pickers and naming window.
    ChangeWindow* ZmenitObsahWin;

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
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createPages();
    void createResultArea();
    void createBindingsWindow();
    void createPopup();

    void refreshList(int page);
    void refreshTarget(int page);
    void refreshResult();
    void setModeAfterBuild(int page);

    // Pages over the whole width and what the result area leaves of the height; the lists'
    // description column widens to its longest description as far as the window has grown.
    void layOut();
    void fitColumns(QTableWidget* list) const;

    QWidget* m_corner = nullptr; // "Vazby protokolů ..." and "Zobrazit výsledek"
    ProtocolBook m_book;
    ProtocolSendTarget* m_target = nullptr;
    bool m_neverShown = true;
    bool m_paused = false;
    QString m_sendBlocked;
};
