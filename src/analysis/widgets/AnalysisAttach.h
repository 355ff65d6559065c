#pragma once

#include "analysis/core/CursorInspector.h"

// Qt
#include <QObject>

class THlavni;
class TDlg_Settings;
class TDlg_SelectColor;
class TDlg_ObsahSchranky;
class PausedPanel;
struct AnalysisState;

// The analysis tools on the main window: program settings and colours, the colour decision of
// both views, hand colouring, marks, blocks and clipboard, and the cursor inspector.
//
// Seams for the search and protocol decoding:
// - AnalysisModule::of(window) finds the module; window.analysis() is the program-wide state
//   (ByteMark, CopyBlock, FoundHighlight) that the colour decision paints.
// - DecodeAtCursor: set it to recognise frames; the inspector calls it on every refresh and
//   shows "Nenalezen"/"Neznámé" while it is empty or finds nothing.
// - refreshInspector() is the character view's click handling (after a search hit, for
//   instance); repaintViews() repaints both views after a highlight changed.
// - ProgramOptions::Current() holds the colour pairs, Colouring::ColourCell and
//   Colouring::RemoveAllColouring colour stored bytes.
class AnalysisModule : public QObject
{
    Q_OBJECT
public:
    explicit AnalysisModule(THlavni& window);
    ~AnalysisModule() override;

    [[nodiscard]] static AnalysisModule* of(THlavni& window);

    AnalysisState& state();
    DecodeAtCursorFn DecodeAtCursor;

    void repaintViews();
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

private:
    void connectActions();
    bool paused() const;

    THlavni& m_window;
    TDlg_Settings* m_settings = nullptr;
    TDlg_SelectColor* m_selectColor = nullptr;
    TDlg_ObsahSchranky* m_clipboard = nullptr;
    PausedPanel* m_panel = nullptr;
    RowByteCounter m_rowBytes; // the mark distance's rows between, kept across cursor moves
};

// Called once from AttachModules.
void AttachAnalysis(THlavni& window);
