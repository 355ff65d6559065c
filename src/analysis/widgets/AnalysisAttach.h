#pragma once

#include "analysis/core/CursorInspector.h"
#include "capture/core/CaptureSession.h"
#include "capture/widgets/CaptureViews.h"

// Qt
#include <QObject>

class QAction;
class QWidget;
class TDlg_Settings;
class WindowEvents;
class TDlg_SelectColor;
class TDlg_ObsahSchranky;
class PausedPanel;
struct AnalysisState;

// The actions the analysis tools serve.
struct AnalysisActions
{
    QAction* setMark;        // Menu_Nastroje_NastavitZnacku
    QAction* blockBegin;     // Menu_Editace_ZacatekBloku
    QAction* blockEnd;       // Menu_Editace_KonecBloku
    QAction* clearBlock;     // Menu_Editace_ZrusitBlok
    QAction* copyBlock;      // Menu_Editace_KopirovatBlok
    QAction* showClipboard;  // Menu_Editace_ZobrazitSchranku
    QAction* colour;         // Menu_Nastroje_Obarvit
    QAction* colourPopup;    // PM_ObarvitNaMistK
    QAction* uncolour;       // Menu_Nastroje_Odbarvit
    QAction* uncolourPopup;  // PM_VseODbarvit
    QAction* programOptions; // Menu_Nastaveni_NastaveniProgramu
};

// The analysis tools on the main window: program settings and colours, the colour decision of
// both views, hand colouring, marks, blocks and clipboard, and the cursor inspector.
//
// Seams for the search and protocol decoding:
// - state() is the program-wide state (ByteMark, CopyBlock, FoundHighlight) that the colour
//   decision paints.
// - DecodeAtCursor: set it to recognise frames; the inspector calls it on every refresh and
//   shows "Nenalezen"/"Neznámé" while it is empty or finds nothing.
// - refreshInspector() is the character view's click handling (after a search hit, for
//   instance).
// - ProgramOptions::Current() holds the colour pairs, Colouring::ColourCell and
//   Colouring::RemoveAllColouring colour stored bytes.
class AnalysisModule : public QObject
{
    Q_OBJECT
public:
    // The paused panel goes into pausedHost; the dialogs open over the window.
    AnalysisModule(QWidget& window, const CaptureSession& capture, AnalysisState& state,
                   const CaptureViews& views, QWidget* pausedHost, WindowEvents& events,
                   const AnalysisActions& actions);
    ~AnalysisModule() override;

    AnalysisState& state() { return m_state; }
    DecodeAtCursorFn DecodeAtCursor;

    // The character view's click handling: refreshes the inspector while paused.
    void refreshInspector();
    // Enabled states of the mark, block and colouring commands.
    void updateEnabling();

    TDlg_Settings* settingsDialog() const { return m_settings; }
    TDlg_SelectColor* colourDialog() const { return m_selectColor; }
    TDlg_ObsahSchranky* clipboardDialog() const { return m_clipboard; }
    PausedPanel* pausedPanel() const { return m_panel; }

    // The commands (also run by the actions).
    void setMark();
    void blockBegin();
    void blockEnd();
    void clearBlock();
    void copyBlock();
    void colourAtCursor();
    void removeAllColouring();
    void doubleClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void connectActions(WindowEvents& events);
    bool paused() const;

    CaptureSession m_capture;
    AnalysisState& m_state;
    CaptureViews m_views;
    AnalysisActions m_actions;
    TDlg_Settings* m_settings = nullptr;
    TDlg_SelectColor* m_selectColor = nullptr;
    TDlg_ObsahSchranky* m_clipboard = nullptr;
    PausedPanel* m_panel = nullptr;
    RowByteCounter m_rowBytes; // the mark distance's rows between, kept across cursor moves
};
