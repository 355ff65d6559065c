#pragma once

#include "analysis/core/AnalysisState.h"
#include "base/widgets/WindowEvents.h"
#include "capture/core/CaptureSession.h"
#include "capture/core/DataFiles.h"
#include "capture/widgets/CaptureViews.h"

// Qt
#include <QMainWindow>
#include <QStringList>
// std
#include <functional>
#include <memory>

class QAction;
class QHBoxLayout;
class QLabel;
class QMenu;
class QScrollBar;
class QStackedWidget;
class QTimer;
class QToolBar;
class QVBoxLayout;
class CaptureGrid;
class CaptureModel;
class CapturePipeline;
class CaptureStore;
class CaptureWindow;
class ScriptHost;
class SerialDevice;

// The main window: menus, tool bar, the upper panel (port group on the left, sending group or
// the paused panel on the right) and the lower panel with the two capture views. It owns the
// capture store, its window and the pipeline. The wiring plan (Modules.cpp) hands the public
// members below to the modules; the window itself only knows the capture.
class THlavni : public QMainWindow, public CaptureHost
{
    Q_OBJECT
public:
    // The device is not owned; it lives as long as the window. storeFile is the capture
    // store's file, by default $DATA$.TMP in AppDir.
    explicit THlavni(SerialDevice* device, QWidget* parent = nullptr,
                     const QString& storeFile = QString());
    ~THlavni() override;

    CaptureStore& store() { return *m_store; }
    CaptureWindow& captureWindow() { return *m_window; }
    CapturePipeline& pipeline() { return *m_pipeline; }
    CaptureSession session() { return {*m_store, *m_window, *m_pipeline}; }
    CaptureViews views() const { return {GridHEX, GridTXT}; }
    SerialDevice* device() const { return m_device; }
    // ByteMark, CopyBlock and FoundHighlight; a clear of the capture resets them.
    AnalysisState& analysis() { return m_analysis; }
    WindowEvents& events() { return m_events; }

    // The base caption "<ProductName> - verze <FileVersion>".
    const QString& WindowCaption() const { return m_windowCaption; }
    void showCaptionWithFile(const QString& fileName) override; // WindowCaption + " ; " + name
    void resetCaption();

    void SetToEnabled();
    void SetToDisabled();
    // The clear action; silent skips the question (opening a data file).
    void clearCapture(bool silent);
    // True from the moment the exit goes on (closing the port then keeps Booleans/Open).
    bool closing() const { return m_closing; }
    // The terminal view (added to BottomStack by the terminal module) replaces the capture
    // views while it is the stack's current page.
    bool terminalShown() const;
    // The save used by the exit question (set by the wiring plan).
    std::function<void()> saveData;
    // The scripts' host, for the command line's headless run (set by the wiring plan; null
    // for a window without a port).
    ScriptHost* scriptHost = nullptr;

    // What the data files ask of the window.
    bool captureShown() const override;
    void clearCaptureSilently() override { clearCapture(true); }
    void enableViews() override { SetToEnabled(); }
    void pauseCapture() override;
    // The program's command-line parameters (without the program name and the log switches);
    // Tim_LoadFileAfterStart is started by the program entry when there is at least one.
    QStringList CommandLineParams;

    // Menu actions, named as the program names them.
    QAction* Menu_Soubor_OtevritSSC;
    QAction* Menu_Soubor_UlozitSSC;
    QAction* Menu_Soubor_ExportovatCSV;
    QAction* Menu_Soubor_ZaznamenavatPrubeh;
    QAction* Menu_Soubor_Konec;
    QAction* Menu_Editace_ZacatekBloku;
    QAction* Menu_Editace_KonecBloku;
    QAction* Menu_Editace_ZrusitBlok;
    QAction* Menu_Editace_KopirovatBlok;
    QAction* Menu_Editace_ZobrazitSchranku;
    QAction* Menu_Hledat_Hledat;
    QAction* Menu_Hledat_Text;
    QAction* Menu_Hledat_AddrPair;
    QAction* Menu_Hledat_Ramce;
    QAction* HledejDalsi;
    QAction* Menu_Nastaveni_NastaveniProgramu;
    QAction* Menu_Nastaveni_Komunikace;
    QAction* Menu_Zobrazit_HEX;
    QAction* Menu_Zobrazit_ASCII;
    QAction* Menu_Zobrazit_Terminal;
    QAction* Menu_Zobrazit_TOP;
    QAction* Menu_Zobrazit_Zvetsit;
    QAction* Menu_Zobrazit_Zmensit;
    QAction* Menu_Zobrazit_PuvodniVelikost;
    QAction* Menu_Nastroje_NastavitZnacku;
    QAction* Menu_Nastroje_Obarvit;
    QAction* Menu_Nastroje_Odbarvit;
    QAction* Menu_Nastroje_Protokoly;
    QAction* Menu_Nastroje_AutoOdpovedi;
    QAction* Menu_Nastroje_VystupSkriptu;
    QAction* Menu_Nastroje_ZnovuNacistSkript;
    QAction* Menu_Nastroje_ReportBug;
    QAction* Menu_Komunikace_Pause;
    QAction* Menu_Komunikace_VymazatObsah;
    QAction* Menu_Komunikace_Break;
    QAction* Menu_Napoveda_Novinky;
    QAction* Menu_Napoveda_About;
    QAction* ToolBar_ProtokolySeparator;
    // The views' pop-up items for colouring (enabled only while paused).
    QAction* PM_ObarvitNaMistK;
    QAction* PM_VseODbarvit;
    QMenu* PopupGrid;

    QToolBar* ToolBar1;
    // Upper panel: the port group goes into TopLeftLayout; GroupBox1Host holds the sending
    // group while running and Panel_Pozastaveno while paused.
    QWidget* Panel_Top;
    QHBoxLayout* TopLeftLayout;
    QWidget* GroupBox1Host;
    QWidget* Panel_Pozastaveno;
    // Lower panel: the capture views and their scroll bar; the terminal view is added to
    // BottomStack by the terminal module.
    QWidget* Panel_Bottom;
    QStackedWidget* BottomStack;
    QWidget* CapturePane;
    CaptureGrid* GridHEX;
    CaptureGrid* GridTXT;
    QScrollBar* ScrollBar;
    QTimer* TimerAfterStart;
    QTimer* Tim_LoadFileAfterStart;

    // Ends the window without questions (also on SIGTERM and when the session ends): other
    // windows close, the port closes, the capture store is deleted. Runs once.
    void FormClose();

    // Start-up tasks (also called by tests).
    void TimerAfterStartTimer();
    // Layout of the views after show/hide or resize.
    void layoutViews();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void createActions();
    void createMenus();
    void createToolBar();
    void createPanels();
    void initActionsConnections();
    void applySettings();
    void showHideViews();
    void togglePause();
    // The pause action, the upper panel and the views as the capture's pause is.
    void showPaused(bool paused);
    void onBlockAppended();
    void syncScrollBar();
    bool FormCloseQuery();
    bool handleGridKey(QKeyEvent* key);
    void setViewsEnabled(bool on);

    SerialDevice* m_device;
    QString m_storeFile;
    WindowEvents m_events;
    std::unique_ptr<CaptureStore> m_store;
    CaptureWindow* m_window = nullptr;
    CapturePipeline* m_pipeline = nullptr;
    CaptureModel* m_hexModel = nullptr;
    CaptureModel* m_ascModel = nullptr;
    AnalysisState m_analysis;
    QString m_windowCaption;
    int m_pageJump = 11;
    bool m_closing = false;
    bool m_closed = false;
    bool m_programScroll = false;
    QStackedWidget* m_topRight = nullptr;
};
