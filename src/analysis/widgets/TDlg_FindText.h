#pragma once

#include "analysis/core/ProtocolTable.h"
#include "analysis/core/SenderSearch.h"
#include "capture/widgets/CaptureViews.h"

// Qt
#include <QDialog>
// std
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class CaptureWindow;
struct AnalysisState;

// "Hledání ...": the text search (hex with "??" or characters) and the search for frames of a
// station pair of AddrPair.def, with their colouring. Not modal; lives for the whole run.
class TDlg_FindText : public QDialog
{
    Q_OBJECT
public:
    enum Page
    {
        TextPage = 0,
        AddrPairPage = 1
    };

    // Loads AddrPair.def from the program folder and the radio buttons' settings. Searches the
    // capture window's rows and shows what it finds in the views through the analysis state.
    TDlg_FindText(QWidget& parent, CaptureWindow& window, AnalysisState& state,
                  const CaptureViews& views);

    [[nodiscard]] const ProtocolTable& protocols() const { return m_protocols; }
    // Selects a page without running the page-change handling.
    void selectPage(Page page);
    // The search command of "Hledej" (next = false) and "Hledej další (F3)".
    void search(bool next);
    // "Obarvit": colours the headers of the selected pair's frames in both directions.
    void colourFrames();
    // A left click in the hex view on (view row, column): the times of a coloured frame.
    void hexViewClicked(int viewRow, int column);
    [[nodiscard]] const QString& framePattern() const { return m_pattern; }

    QTabWidget* PageControl;
    QRadioButton* RB_FndHex;
    QRadioButton* RB_FndAscii;
    QLineEdit* TextToFndHex;
    QLineEdit* TextToFndAsc;
    QCheckBox* CB_FndCaseSen;
    QComboBox* FndAddrPair_Protocol;
    QComboBox* FndAddrPair_Direction;
    QComboBox* FndAddrPair_AddrPair;
    QLabel* FndAddrPair_Pattern; // hidden
    QLabel* FndAddrPair_PrevTime;
    QLabel* FndAddrPair_CurrTime;
    QLabel* FndAddrPair_DiffTime;
    QLabel* FndAddrPairColor_PrevTime;
    QLabel* FndAddrPairColor_CurrTime;
    QLabel* FndAddrPairColor_DiffTime;
    QPushButton* FndAddrPair_ColorIt;
    QPushButton* Butt_Hledej;
    QPushButton* Butt_HledejDalsi;
    QPushButton* CorelButton11;
    QLabel* LAB_MomentHledam;

Q_SIGNALS:
    void shownChanged(bool shown);
    // A search or the colouring put the cursor on what it found.
    void hitShown();

public Q_SLOTS:
    // Closing ("Zavřít", Esc, the close box) clears the found highlight.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildTextPage(QWidget* page);
    void buildAddrPairPage(QWidget* page);
    void radioClicked();
    void hexTextChanged();
    void charTextChanged();
    void setSearchEnabled(bool on);
    void pageChanged();
    void protocolSelected();
    void recomputePattern();
    // The pattern of the selected pair in a direction (0 as chosen, 1 reversed); empty when no
    // pair is selected.
    [[nodiscard]] QString patternFor(bool reversed) const;
    // Runs work with "Moment, hledám ..." shown (painted once before it starts).
    void whileBusy(const std::function<void()>& work);
    [[nodiscard]] SearchProgress progress();
    static void showTimes(const FrameTimes& times, QLabel* previous, QLabel* current,
                          QLabel* difference);

    CaptureWindow& m_window;
    AnalysisState& m_state;
    CaptureViews m_views;
    ProtocolTable m_protocols;
    QString m_pattern;
    FrameTimes m_foundTimes;
    FrameTimes m_colouredTimes;
    qint64 m_lastClickedRow = -1;
    bool m_codePage = false;
};
