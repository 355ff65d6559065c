/*
 * Wires the program's modules onto a finished main window. AttachModules takes the capture session
 * from the window, then attaches the port side, data files, information, protocols, zoom, analysis
 * and search in turn, passing results of earlier steps to later ones. The port side is skipped for
 * a window without a serial device, and the protocols then get a null composer. Two results go
 * back into the window itself: its saveData callback and its scriptHost.
 */
#include "app/Modules.h"

#include "analysis/widgets/AnalysisAttach.h"
#include "analysis/widgets/SearchAttach.h"
#include "app/THlavni.h"
#include "base/core/AppDir.h"
#include "capture/widgets/DataFilesAttach.h"
#include "capture/widgets/ViewZoom.h"
#include "info/widgets/InfoAttach.h"
#include "port/core/CommSession.h"
#include "port/widgets/PortAttach.h"
#include "port/widgets/SendingAttach.h"
#include "port/widgets/TerminalMode.h"
#include "protocols/widgets/ProtocolsAttach.h"
#include "scripting/widgets/ScriptingAttach.h"

// Qt
#include <QHBoxLayout>
#include <QTimer>

namespace {

// The port, the terminal, sending and the scripts; returns the send composer, or null for a
// window without a port.
SendComposer* AttachPort(THlavni& w, const CaptureSession& capture)
{
    SerialDevice* device = w.device();
    // Without a device nothing here is built: w.scriptHost is not set and the caller gets null,
    // which it hands on to AttachProtocols.
    if (!device)
        return nullptr;
    const PortModule port = AttachPortControl(
        w, *device, capture.pipeline, w.events(),
        {w.Panel_Top, w.TopLeftLayout, w.Menu_Nastaveni_Komunikace, w.Menu_Komunikace_Break});
    // The session made here is shared by the terminal and the scripts below, and its composer is
    // the return value, so sending has to be attached before them.
    CommSession& session = AttachSending(w, *device, capture.pipeline, port,
                                         {&w, w.GroupBox1Host, w.Menu_Nastaveni_Komunikace});
    AttachTerminal(w, *device, capture.pipeline, port.control, session, w.events(),
                   {w.BottomStack,
                    w.CapturePane,
                    w.Panel_Pozastaveno,
                    w.Menu_Zobrazit_Terminal,
                    {w.Menu_Nastroje_Protokoly, w.Menu_Soubor_OtevritSSC, w.Menu_Soubor_UlozitSSC,
                     w.Menu_Soubor_ExportovatCSV, w.Menu_Zobrazit_ASCII, w.Menu_Zobrazit_HEX,
                     w.Menu_Hledat_Hledat}});
    auto* scripting =
        new ScriptingModule(w, capture.pipeline, session, *device,
                            {w.Menu_Nastroje_AutoOdpovedi, w.Menu_Nastroje_VystupSkriptu,
                             w.Menu_Nastroje_ZnovuNacistSkript});
    w.scriptHost = &scripting->host();
    return &session.composer();
}

} // namespace

void AttachModules(THlavni& w)
{
    const CaptureSession capture = w.session();
    SendComposer* composer = AttachPort(w, capture);

    auto* files =
        new DataFilesModule(w, capture, w, w.events(),
                            {w.Menu_Soubor_OtevritSSC, w.Menu_Soubor_UlozitSSC,
                             w.Menu_Soubor_ExportovatCSV, w.Menu_Soubor_ZaznamenavatPrubeh});
    // FormCloseQuery calls this when the user chooses to save before the exit, so closing takes
    // the same path as the menu item.
    w.saveData = [files] { files->files().Menu_Soubor_UlozitSSCClick(); };
    // With files as the context object, Qt drops the connection when the module is destroyed.
    // CommandLineParams is read when the timer fires, not now, so it may still be filled in after
    // this call.
    QObject::connect(w.Tim_LoadFileAfterStart, &QTimer::timeout, files, [&w, files] {
        w.Tim_LoadFileAfterStart->stop();
        files->loadCommandLine(w.CommandLineParams);
    });

    AttachInfo(w, w.events(),
               {w.Menu_Napoveda_About, w.Menu_Napoveda_Novinky, w.Menu_Nastroje_ReportBug});
    AttachProtocols(w, capture.pipeline, composer, w.events(),
                    {w.Menu_Nastroje_Protokoly, w.ToolBar_ProtokolySeparator});

    const CaptureViews views = w.views();
    // A changed font size changes how many rows fit, hence layoutViews as the callback.
    new ViewZoom(
        views, {w.Menu_Zobrazit_Zvetsit, w.Menu_Zobrazit_Zmensit, w.Menu_Zobrazit_PuvodniVelikost},
        App::ProgramSettings(), [&w] { w.layoutViews(); }, &w);
    auto* analysis = new AnalysisModule(
        w, capture, w.analysis(), views, w.Panel_Pozastaveno, w.events(),
        {w.Menu_Nastroje_NastavitZnacku, w.Menu_Editace_ZacatekBloku, w.Menu_Editace_KonecBloku,
         w.Menu_Editace_ZrusitBlok, w.Menu_Editace_KopirovatBlok, w.Menu_Editace_ZobrazitSchranku,
         w.Menu_Nastroje_Obarvit, w.PM_ObarvitNaMistK, w.Menu_Nastroje_Odbarvit, w.PM_VseODbarvit,
         w.Menu_Nastaveni_NastaveniProgramu});
    // Comes last because it needs both the analysis module and the file dialogs of the data files
    // module.
    AttachSearch(w, capture, views, *analysis, w.events(),
                 {w.Menu_Hledat_Hledat, w.Menu_Hledat_Text, w.Menu_Hledat_AddrPair, w.HledejDalsi,
                  w.Menu_Hledat_Ramce},
                 files->ownFileDialogs());
}
