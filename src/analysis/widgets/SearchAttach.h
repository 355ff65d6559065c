#pragma once

class AnalysisModule;
class FileDialogs;
class QAction;
class QWidget;
class WindowEvents;
struct CaptureSession;
struct CaptureViews;

// The actions of the search.
struct SearchActions
{
    QAction* find;     // Menu_Hledat_Hledat
    QAction* text;     // Menu_Hledat_Text
    QAction* addrPair; // Menu_Hledat_AddrPair
    QAction* next;     // HledejDalsi
    QAction* frames;   // Menu_Hledat_Ramce
};

// The search dialog over the window: the Hledat menu, the tool-bar magnifier, F3, the click on
// coloured frames in the hex view, the protocol decoding of the analysis module's cursor
// inspector, and the frame list "Rámce" (its CSV saved through fileDialogs).
void AttachSearch(QWidget& window, const CaptureSession& capture, const CaptureViews& views,
                  AnalysisModule& analysis, WindowEvents& events, const SearchActions& actions,
                  FileDialogs* fileDialogs);
