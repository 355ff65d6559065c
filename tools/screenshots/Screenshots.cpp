// Pictures of the real windows for docs/guide.md, taken offscreen with QWidget::grab from a
// fixed capture file and fixed side files in a temporary program folder, so that the pictures
// come out the same at every run. Run by scripts/screenshots.sh; the argument is the folder the
// PNG files go to.

#include "analysis/widgets/TDlg_FindText.h"
#include "app/THlavni.h"
#include "base/core/AppDir.h"
#include "base/core/Application.h"
#include "base/core/Dialogs.h"
#include "base/core/IniFile.h"
#include "capture/core/CapturePipeline.h"
#include "capture/core/CaptureStore.h"
#include "capture/core/CaptureWindow.h"
#include "capture/core/DataFiles.h"
#include "capture/widgets/CaptureGrid.h"
#include "capture/widgets/DataFilesAttach.h"
#include "port/core/PortControl.h"
#include "port/core/PortProfiles.h"
#include "port/core/SendComposer.h"
#include "port/device/PortDevice.h"
#include "port/widgets/PortGroup.h"
#include "port/widgets/TDlg_SetComm.h"
#include "port/widgets/TerminalMode.h"
#include "port/widgets/TerminalView.h"
#include "protocols/widgets/TFrm_Protokoly.h"

// Qt
#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextStream>
// std
#include <cstdio>
// POSIX
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Every question is answered yes, every message is taken note of.
class AnsweringDialogs : public DialogProvider
{
public:
    MsgButton message(const QString& text, MsgKind, MsgButtons buttons, const QString&) override
    {
        std::fprintf(stderr, "screenshots: message: %s\n", qPrintable(MessageText(text)));
        return (buttons & mbYes) ? mbYes : mbOk;
    }
    bool input(const QString&, const QString&, QString&) override { return false; }
};

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        std::fprintf(stderr, "screenshots: cannot write %s\n", qPrintable(path));
}

// Lets the event loop run for ms milliseconds.
void settle(int ms = 50)
{
    const QDeadlineTimer until(ms);
    while (!until.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

class Shots
{
public:
    explicit Shots(const QString& folder) : m_folder(folder) { QDir().mkpath(folder); }

    void save(QWidget& widget, const QString& name) const
    {
        settle();
        const QString path = m_folder + u'/' + name;
        if (!widget.grab().save(path))
            std::fprintf(stderr, "screenshots: cannot save %s\n", qPrintable(path));
        else
            std::printf("%s\n", qPrintable(path));
    }

private:
    QString m_folder;
};

// The side files of the program folder: settings, one profile on the loop port, the protocol
// definitions of a Modbus line.
void writeSideFiles(const QString& dir)
{
    writeFile(dir + "SerScope.INI", "[Booleans]\r\n"
                                    "ShowProtocols=1\r\n"
                                    "ShowChangesDlgAfterUpdate=0\r\n"
                                    "CB_Set_ShowInfoSucLoad=0\r\n"
                                    "CB_Set_ConfirmLoadData=0\r\n"
                                    "CB_Set_PauseAfterLoadData=0\r\n"
                                    "CB_Set_ConfirmOnHalt=0\r\n"
                                    "[RadioButtons]\r\n"
                                    "RB_Hex=1\r\n");
    writeFile(dir + "PortProfiles.INI",
              QStringLiteral("[Měřič na lince]\r\n"
                             "CPSET_PORT=loop\r\nCPSET_BAUD=19200\r\nCPSET_DATAB=8\r\n"
                             "CPSET_STOPB=1\r\nCPSET_PARITA=None\r\nCPSET_FLOW=None\r\n"
                             "CPSET_TIMEOUT=20\r\nCPSET_RTS=1\r\nCPSET_DTR=1\r\n"
                             "CPSET_TermEnter=CR LF\r\nCPSET_TermEcho=1\r\n")
                  .toUtf8()
                  .prepend("\xEF\xBB\xBF"));
    writeFile(dir + "AddrPair.def", "[Modbus RTU - stanice 1]\r\n"
                                    "Sender=1\r\nReceiver=1\r\nStartByte=01\r\nFormat=HEX\r\n"
                                    "ExtendedInfo=1\r\nLenghtType=Block\r\nLenghtPos=1\r\n"
                                    "CRCType=Word_LH\r\nCRCStart=1\r\n"
                                    "0101=Stanice_1,Stanice_1\r\n");
}

// The capture file of the pictures: a Modbus meter asked every second, a text line and a
// block of control bytes, at fixed times.
void writeCaptureFile(const QString& file)
{
    CaptureStore store(file + ".tmp");
    CaptureWindow window(store);
    CapturePipeline pipeline(window);
    QTime at(10, 15, 0, 120);
    const auto block = [&](const QByteArray& bytes, char direction, int afterMs) {
        at = at.addMSecs(afterMs);
        pipeline.setClock([at] { return at; });
        pipeline.AppendBlock(bytes, direction);
    };
    const QByteArray request = QByteArray::fromHex("01030000000AC5CD");
    const QByteArray answer =
        QByteArray::fromHex("010314000A00FA01F40000271000000001000200030004D78F");
    for (int i = 0; i < 6; ++i) {
        block(request, 'S', i == 0 ? 0 : 968);
        block(answer, 'R', 32);
    }
    block("T=21.5 C;H=48 %\r\n", 'R', 540);
    block(QByteArray("\x02"
                     "STAV OK\x03\x00\x1B",
                     11),
          'R', 211);
    block(request, 'S', 248);
    block(answer, 'R', 31);
    SaveStoreTo(store, file);
    store.closeAndRemove();
}

template <typename T> T& child(QObject& parent, const QString& name = {})
{
    T* found = parent.findChild<T*>(name);
    if (!found) {
        std::fprintf(stderr, "screenshots: no %s\n", qPrintable(name));
        std::exit(1);
    }
    return *found;
}

void type(QWidget& widget, int key, const QString& text, Qt::KeyboardModifiers modifiers = {})
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(&widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QCoreApplication::sendEvent(&widget, &release);
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: serscope_screenshots FOLDER\n");
        return 2;
    }
    const Shots shots(QString::fromLocal8Bit(argv[1]));
    App::SetApplicationTitle();
    App::InstallQtTranslation();
    AnsweringDialogs dialogs;
    SetDialogProvider(&dialogs);
    QTemporaryDir folder;
    App::SetAppDir(folder.path());
    const QString dir = App::AppDir();
    writeSideFiles(dir);
    App::OpenProgramSettings();
    const QString captureFile = dir + "mereni.SSC";
    writeCaptureFile(captureFile);

    PortDevice device;
    THlavni window(&device);
    window.TimerAfterStart->stop();
    window.show();
    settle(200);
    auto& control = child<PortControl>(window, "PortControl");
    auto& composer = child<SendComposer>(window, "SendComposer");
    auto& files = child<DataFilesModule>(window);

    // The main window: the loop port open, the capture file opened.
    control.OpenPort();
    composer.setTextHex("01030000000AC5CD");
    Q_EMIT composer.changed();
    files.files().OpenDataFile(captureFile);
    window.GridHEX->setFocus();
    window.captureWindow().setCursor(0, 2);
    shots.save(window, "main-window.png");
    shots.save(child<PortGroup>(window), "port-group.png");

    // Text with the line end the terminal's Enter sends (CR LF in the profile).
    composer.setFormat(SendFormat::Ascii);
    composer.setTextAsc(QStringLiteral("MEAS:TEMP?"));
    composer.setAppendLineEnd(true);
    shots.save(child<QWidget>(window, "GroupBox1"), "send-group.png");
    composer.setAppendLineEnd(false);
    composer.setFormat(SendFormat::Hex);

    // The views zoomed in (Ctrl++ three times: 150 %).
    for (int i = 0; i < 3; ++i)
        window.Menu_Zobrazit_Zvetsit->trigger();
    shots.save(*window.CapturePane, "zoom.png");
    window.Menu_Zobrazit_PuvodniVelikost->trigger();

    // The communication settings.
    auto& settings = child<TDlg_SetComm>(window);
    settings.show();
    shots.save(settings, "settings.png");
    settings.hide();

    // Paused: the cursor inspector on a Modbus answer.
    window.Menu_Komunikace_Pause->trigger();
    window.GridHEX->setFocus();
    window.captureWindow().setCursor(1, 2);
    shots.save(window, "paused.png");

    // The search for a byte string.
    auto& search = child<TDlg_FindText>(window);
    window.Menu_Hledat_Text->trigger();
    search.RB_FndHex->click();
    search.TextToFndHex->setText("00FA01F4");
    search.search(false);
    shots.save(window, "search-hit.png");
    shots.save(search, "search.png");
    search.reject();
    window.Menu_Komunikace_Pause->trigger();

    // The protocol window.
    window.Menu_Nastroje_Protokoly->trigger();
    auto& protocols = child<TFrm_Protokoly>(window);
    protocols.resize(700, 470); // larger than designed: every row and description shows
    shots.save(protocols, "protocols.png");
    protocols.hide();

    // The terminal on a pseudo-terminal whose far side answers in colour; Enter sends CR LF
    // and typed characters are echoed (the profile's terminal settings).
    int master = -1;
    int slave = -1;
    char name[128] = {};
    termios raw{};
    cfmakeraw(&raw);
    if (::openpty(&master, &slave, name, &raw, nullptr) == 0) {
        control.ClosePort();
        auto& profiles = child<PortProfiles>(window, "PortProfiles");
        CommSettings values = profiles.values();
        // Named as the guide's socat pair is, so that the picture is the same at every run.
        const QString link = QStringLiteral("/tmp/ttyV0");
        const bool linked = QFile::link(QString::fromLocal8Bit(name), link);
        values.line.port = linked ? link : QString::fromLocal8Bit(name);
        profiles.edit(values);
        settings.Butt_CpsetOKClick();
        control.OpenPort();
        window.Menu_Komunikace_VymazatObsah->trigger();
        window.Menu_Zobrazit_Terminal->trigger();
        TerminalView& terminal = *child<TerminalMode>(window).COMTerminal;
        terminal.setFocus();
        for (const QChar c : QStringLiteral("STAV?"))
            type(terminal, c.toUpper().unicode(), QString(c));
        type(terminal, Qt::Key_Return, QStringLiteral("\r"));
        const QByteArray reply = "Merici jednotka MJ-4 \x1B[1mv2.1\x1B[0m\r\n"
                                 "Kanal 1: \x1B[32mOK\x1B[0m   21,5 C\r\n"
                                 "Kanal 2: \x1B[32mOK\x1B[0m   48 %\r\n"
                                 "Kanal 3: \x1B[31mCHYBA\x1B[0m cidlo odpojeno\r\n"
                                 "\x1B[33m> \x1B[0m";
        settle(100);
        if (::write(master, reply.constData(), size_t(reply.size())) != reply.size())
            std::fprintf(stderr, "screenshots: the far side cannot answer\n");
        settle(300);
        shots.save(window, "terminal.png");
        window.Menu_Zobrazit_Terminal->trigger();
        control.ClosePort();
        if (linked)
            QFile::remove(link);
        ::close(master);
        ::close(slave);
    }

    // Two ports listened to: the status names both.
    auto& profiles = child<PortProfiles>(window, "PortProfiles");
    CommSettings two = profiles.values();
    two.line.port =
        QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
    two.port2 = QStringLiteral("/dev/serial/by-id/usb-Prolific_PL2303-if00-port0");
    profiles.edit(two);
    settings.Butt_CpsetOKClick();
    shots.save(child<PortGroup>(window), "two-port-status.png");

    window.FormClose();
    return 0;
}
