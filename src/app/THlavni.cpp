/*
 * Builds the main window and ties its two capture views, hexadecimal and ASCII, to one capture.
 * Blocks enter through the pipeline, whose signals enable the views, switch the paused look and
 * reset the caption; both grids and the scroll bar follow the same CaptureWindow. User actions go
 * the other way, to the pipeline or the CaptureWindow, and other modules are told through the
 * signals of m_events. FormCreate must run in its written order, since each step uses objects made
 * by the ones before. Several ways of ending meet in FormClose, which does its work once.
 */
#include "app/THlavni.h"

#include "app/Modules.h"
#include "base/core/AppDir.h"
#include "base/core/Conversions.h"
#include "base/core/Dialogs.h"
#include "base/core/IniFile.h"
#include "base/core/ProgramOptions.h"
#include "capture/core/CaptureKeys.h"
#include "capture/core/CapturePipeline.h"
#include "capture/core/CaptureStore.h"
#include "capture/core/CaptureWindow.h"
#include "capture/widgets/CaptureGrid.h"
#include "capture/widgets/CaptureModel.h"
#include "capture/widgets/CaptureScrollBar.h"

// Qt
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
// std
#include <algorithm>
#include <climits>

namespace {

// The settings section of the view switches. applySettings reads the keys that showHideViews and
// the handler of Menu_Zobrazit_TOP write, so a key renamed in one place must be renamed in the
// other.
const QString kCheckButtons = QStringLiteral("CheckButtons");

// A small tool-bar picture: a few letters on a coloured tile.
QIcon letterIcon(const QString& letters, const QColor& tile)
{
    QPixmap pixmap(24, 24);
    // A new QPixmap has undefined content, so it is cleared before the tile is drawn; the corners
    // outside the tile stay transparent.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(tile);
    p.setPen(tile.darker(140));
    // The half-pixel offsets centre the one-pixel outline on whole pixels: the tile runs from 1.5
    // to 22.5 across and from 3.5 to 20.5 down, inside the 24 x 24 picture.
    p.drawRoundedRect(QRectF(1.5, 3.5, 21, 17), 3, 3);
    // Three letters, such as REC, get 6 points to fit the tile; one or two, such as P, get 8.
    QFont font(QStringLiteral("DejaVu Sans"), letters.size() > 2 ? 6 : 8, QFont::Bold);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(1, 3, 22, 18), Qt::AlignCenter, letters);
    return QIcon(pixmap);
}

// A value of the program's own version resource.
QString programValue(const QString& name)
{
    return Conv::FileVersionText(QCoreApplication::applicationFilePath(),
                                 QStringLiteral("040504E2"), name);
}

IniFile& settings()
{
    return App::ProgramSettings();
}

} // namespace

THlavni::THlavni(SerialDevice* device, QWidget* parent, const QString& storeFile)
    : QMainWindow(parent), m_device(device),
      m_storeFile(storeFile.isEmpty() ? App::AppDir() + QStringLiteral("$DATA$.TMP") : storeFile)
{
    setObjectName(QStringLiteral("Hlavni"));
    try {
        // FormCreate may throw after the store was made but before the rest exists, so FormClose
        // has to cope with a window that is only partly built.
        FormCreate();
    } catch (...) {
        FormClose(); // the destructor does not run: the capture store goes now
        throw;
    }
}

THlavni::~THlavni()
{
    // Does nothing when closeEvent or the application's aboutToQuit has already run it.
    FormClose();
}

void THlavni::FormCreate()
{
    // 1. Caption.
    m_windowCaption = programValue(QStringLiteral("ProductName")) + QStringLiteral(" - verze ") +
                      programValue(QStringLiteral("FileVersion"));
    resetCaption();

    // 3. The capture store, created empty.
    m_store = std::make_unique<CaptureStore>(m_storeFile);
    // The CaptureWindow refers to the store and the pipeline to the CaptureWindow, so the three
    // are made in this order, and before the panels, whose models and grids need the
    // CaptureWindow.
    m_window = new CaptureWindow(*m_store, this);
    m_pipeline = new CapturePipeline(*m_window, this);

    // The actions come first: the menus, the tool bar and the grids' popup menu only place the
    // pointers set here. The connections come last because they also need the pipeline, the grids
    // and the scroll bar.
    createActions();
    createMenus();
    createToolBar();
    createPanels();
    initActionsConnections();

    // 2. Views disabled.
    SetToDisabled();

    // 4. Settings of the main window, 6. update agent, 7. matrix mode.
    applySettings();

    TimerAfterStart = new QTimer(this);
    TimerAfterStart->setSingleShot(true);
    TimerAfterStart->setInterval(500);
    connect(TimerAfterStart, &QTimer::timeout, this, &THlavni::TimerAfterStartTimer);
    // Only prepared here, not started. It must exist before AttachModules, which connects its
    // timeout to the loading of the command line's files.
    Tim_LoadFileAfterStart = new QTimer(this);
    Tim_LoadFileAfterStart->setObjectName(QStringLiteral("Tim_LoadFileAfterStart"));
    Tim_LoadFileAfterStart->setSingleShot(true);
    Tim_LoadFileAfterStart->setInterval(500);

    // The client area (tool bar and panels) is 834 x 546 below the menu bar. The minimum of
    // 842 x 300 is the size with the window frame (about 4 px borders and a 26 px title).
    const int menuHeight = menuBar()->sizeHint().height();
    resize(834, 546 + menuHeight);
    // Comes to 834 x 266, so the window opens at its smallest width and can shrink only in height.
    setMinimumSize(842 - 2 * 4, 300 - 26 - 2 * 4);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // Needs the finished window: the modules receive its actions, panels, views and event object.
    // TimerAfterStart starts only afterwards, so the modules are attached before newsDue can be
    // emitted.
    AttachModules(*this);
    // 8.
    TimerAfterStart->start();
}

namespace {

// The window's actions: member, caption (the object name is the member's name), shortcut and
// whether it is checkable.
struct ActionSpec
{
    // A pointer to member, so the table can be constant and exist without a window; createActions
    // applies it to its own object. The table stands outside the class, so an action listed in it
    // must be a public member of THlavni.
    QAction* THlavni::*member;
    const char* name;
    const char* caption;
    const char* shortcut;
    bool checkable;
};

// Takes the pointer and the object name from one token, so the two cannot drift apart when a
// member is renamed.
#define SERSCOPE_ACTION(member, caption, shortcut, checkable)                                      \
    ActionSpec                                                                                     \
    {                                                                                              \
        &THlavni::member, #member, caption, shortcut, checkable                                    \
    }

// An action missing here is never created by createActions, although the menus use the pointers
// without a check. Shortcuts must stay unique within the window, because Qt triggers neither of
// two actions that share one; the PM_ twins of the colouring actions therefore have none. Captions
// are read as UTF-8, names and shortcuts as Latin-1.
const ActionSpec kActions[] = {
    SERSCOPE_ACTION(Menu_Soubor_OtevritSSC, "Otevřít soubor SSC", "Ctrl+O", false),
    SERSCOPE_ACTION(Menu_Soubor_UlozitSSC, "Uložit data do souboru SSC ...", "Ctrl+S", false),
    SERSCOPE_ACTION(Menu_Soubor_ExportovatCSV, "Exportovat data do souboru CSV", "", false),
    SERSCOPE_ACTION(Menu_Soubor_ZaznamenavatPrubeh, "Zaznamenávat komunikaci do souboru", "", true),
    SERSCOPE_ACTION(Menu_Soubor_Konec, "Konec", "Ctrl+Q", false),
    SERSCOPE_ACTION(Menu_Editace_ZacatekBloku, "Začátek bloku ke kopírování", "Ctrl+B", false),
    SERSCOPE_ACTION(Menu_Editace_KonecBloku, "Konec bloku ke kopírování", "Ctrl+E", false),
    SERSCOPE_ACTION(Menu_Editace_ZrusitBlok, "Zrušit blok", "Ctrl+D", false),
    SERSCOPE_ACTION(Menu_Editace_KopirovatBlok, "Kopírovat blok do schránky", "Shift+Ctrl+C",
                    false),
    SERSCOPE_ACTION(Menu_Editace_ZobrazitSchranku, "Zobrazit obsah schránky ...", "", false),
    SERSCOPE_ACTION(Menu_Hledat_Hledat, "Hledat ...", "Ctrl+F", true),
    SERSCOPE_ACTION(Menu_Hledat_Text, "Hledat text (HEX/ASCII)", "", false),
    SERSCOPE_ACTION(Menu_Hledat_AddrPair, "Hledat odesílatele / příjemce", "", false),
    SERSCOPE_ACTION(Menu_Hledat_Ramce, "Rámce ...", "", false),
    SERSCOPE_ACTION(HledejDalsi, "Hledej další", "F3", false),
    SERSCOPE_ACTION(Menu_Nastaveni_NastaveniProgramu, "Nastavení programu", "", false),
    SERSCOPE_ACTION(Menu_Nastaveni_Komunikace, "Nastavení komunikace", "", false),
    SERSCOPE_ACTION(Menu_Zobrazit_HEX, "Zobrazovat HEX", "Ctrl+X", true),
    SERSCOPE_ACTION(Menu_Zobrazit_ASCII, "Zobrazovat ASCII", "Ctrl+A", true),
    SERSCOPE_ACTION(Menu_Zobrazit_Terminal, "Zobrazit terminál", "Ctrl+T", true),
    SERSCOPE_ACTION(Menu_Zobrazit_TOP, "Zobrazovat horní část okna", "", true),
    SERSCOPE_ACTION(Menu_Zobrazit_Zvetsit, "Zvětšit písmo", "Ctrl++", false),
    SERSCOPE_ACTION(Menu_Zobrazit_Zmensit, "Zmenšit písmo", "Ctrl+-", false),
    SERSCOPE_ACTION(Menu_Zobrazit_PuvodniVelikost, "Původní velikost písma", "Ctrl+0", false),
    SERSCOPE_ACTION(Menu_Nastroje_NastavitZnacku, "Nastavit značku na místě kurzoru", "Ctrl+N",
                    false),
    SERSCOPE_ACTION(Menu_Nastroje_Obarvit, "O&barvit na místě kurzoru", "Ctrl+Alt+B", false),
    SERSCOPE_ACTION(Menu_Nastroje_Odbarvit, "Vše ODbarvit", "Ctrl+Alt+D", false),
    SERSCOPE_ACTION(Menu_Nastroje_Protokoly, "Protokoly ...", "", true),
    SERSCOPE_ACTION(Menu_Nastroje_AutoOdpovedi, "Automatické odpovědi ...", "", false),
    SERSCOPE_ACTION(Menu_Nastroje_VystupSkriptu, "Výstup skriptu ...", "", false),
    SERSCOPE_ACTION(Menu_Nastroje_ZnovuNacistSkript, "Znovu načíst skript", "", false),
    SERSCOPE_ACTION(Menu_Nastroje_ReportBug, "Hlášení chyby / připomínky", "Ctrl+R", false),
    SERSCOPE_ACTION(PM_ObarvitNaMistK, "O&barvit na místě kurzoru", "", false),
    SERSCOPE_ACTION(PM_VseODbarvit, "Vše ODbarvit", "", false),
    SERSCOPE_ACTION(Menu_Komunikace_Pause, "&Pozastavit sledování", "Ctrl+P", true),
    SERSCOPE_ACTION(Menu_Komunikace_VymazatObsah, "Vymazat obsah sledovacích oken", "Ctrl+Del",
                    false),
    SERSCOPE_ACTION(Menu_Komunikace_Break, "Odeslat BREAK", "", false),
    SERSCOPE_ACTION(Menu_Napoveda_Novinky, "Seznam novinek a oprav v programu", "", false),
    SERSCOPE_ACTION(Menu_Napoveda_About, "O programu ...", "", false),
};

#undef SERSCOPE_ACTION

} // namespace

void THlavni::createActions()
{
    for (const ActionSpec& spec : kActions) {
        const QString caption = QString::fromUtf8(spec.caption);
        auto* action = new QAction(caption, this);
        action->setObjectName(QLatin1String(spec.name));
        // An empty string gives an empty key sequence, which means no shortcut.
        action->setShortcut(QKeySequence(QLatin1String(spec.shortcut)));
        action->setCheckable(spec.checkable);
        // The ampersand marks the menu's access key and would show in a tool tip: "O&barvit na
        // místě kurzoru" becomes "Obarvit na místě kurzoru". The copy keeps the caption itself
        // unchanged.
        action->setToolTip(QString(caption).remove(u'&'));
        // Until their module connects them, actions stay disabled.
        action->setEnabled(false);
        // Added to the window itself, so a shortcut works even for an action that no menu or tool
        // bar holds, such as HledejDalsi with F3.
        addAction(action);
        this->*spec.member = action;
    }

    // Replaces the caption the loop used as the tool tip. showPaused sets the same text again when
    // the capture resumes, so the two strings must match.
    Menu_Komunikace_Pause->setToolTip(QStringLiteral("Pozastaví vysílání a přijímání dat"));
    // Actions of this window.
    for (QAction* a : {Menu_Soubor_Konec, Menu_Zobrazit_HEX, Menu_Zobrazit_ASCII, Menu_Zobrazit_TOP,
                       Menu_Komunikace_Pause})
        a->setEnabled(true);

    Menu_Soubor_OtevritSSC->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    Menu_Soubor_UlozitSSC->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    Menu_Soubor_ZaznamenavatPrubeh->setIcon(
        letterIcon(QStringLiteral("REC"), QColor(0xC0, 0x20, 0x20)));
    Menu_Hledat_Hledat->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    Menu_Zobrazit_HEX->setIcon(letterIcon(QStringLiteral("HEX"), QColor(0x30, 0x60, 0xB0)));
    Menu_Zobrazit_ASCII->setIcon(letterIcon(QStringLiteral("ASC"), QColor(0x30, 0x60, 0xB0)));
    Menu_Zobrazit_Terminal->setIcon(letterIcon(QStringLiteral(">_"), QColor(0x30, 0x30, 0x30)));
    Menu_Zobrazit_TOP->setIcon(style()->standardIcon(QStyle::SP_TitleBarShadeButton));
    Menu_Nastroje_Protokoly->setIcon(letterIcon(QStringLiteral("P"), QColor(0x20, 0x80, 0x50)));
    Menu_Nastroje_Obarvit->setIcon(letterIcon(QStringLiteral("B"), QColor(0xE0, 0x90, 0x10)));
    Menu_Nastroje_Odbarvit->setIcon(letterIcon(QStringLiteral("D"), QColor(0x90, 0x90, 0x90)));
    Menu_Nastroje_NastavitZnacku->setIcon(
        letterIcon(QStringLiteral("N"), QColor(0x80, 0x40, 0xA0)));
    Menu_Komunikace_Pause->setIcon(style()->standardIcon(QStyle::SP_MediaPause));
    Menu_Komunikace_VymazatObsah->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));
}

// The menus share the window's QAction objects with the tool bar and the popup menu, so enabling,
// checking or hiding an action shows in each place at once. Menu_Nastaveni_Komunikace stands in
// two menus for this reason without any extra code.
void THlavni::createMenus()
{
    QMenu* soubor = menuBar()->addMenu(QStringLiteral("Soubor"));
    soubor->addActions({Menu_Soubor_OtevritSSC, Menu_Soubor_UlozitSSC, Menu_Soubor_ExportovatCSV,
                        Menu_Soubor_ZaznamenavatPrubeh});
    soubor->addSeparator();
    soubor->addAction(Menu_Soubor_Konec);

    QMenu* editace = menuBar()->addMenu(QStringLiteral("Editace"));
    editace->addActions({Menu_Editace_ZacatekBloku, Menu_Editace_KonecBloku,
                         Menu_Editace_ZrusitBlok, Menu_Editace_KopirovatBlok});
    editace->addSeparator();
    editace->addAction(Menu_Editace_ZobrazitSchranku);

    QMenu* hledat = menuBar()->addMenu(QStringLiteral("Hledat"));
    hledat->addAction(Menu_Hledat_Hledat);
    hledat->addSeparator();
    hledat->addActions({Menu_Hledat_Text, Menu_Hledat_AddrPair});
    hledat->addSeparator();
    hledat->addAction(Menu_Hledat_Ramce);

    QMenu* nastaveni = menuBar()->addMenu(QStringLiteral("Nastavení"));
    nastaveni->addActions({Menu_Nastaveni_NastaveniProgramu, Menu_Nastaveni_Komunikace});

    QMenu* zobrazit = menuBar()->addMenu(QStringLiteral("Zobrazit"));
    zobrazit->addActions({Menu_Zobrazit_HEX, Menu_Zobrazit_ASCII, Menu_Zobrazit_Terminal});
    zobrazit->addSeparator();
    zobrazit->addAction(Menu_Zobrazit_TOP);
    zobrazit->addSeparator();
    zobrazit->addActions(
        {Menu_Zobrazit_Zvetsit, Menu_Zobrazit_Zmensit, Menu_Zobrazit_PuvodniVelikost});

    QMenu* nastroje = menuBar()->addMenu(QStringLiteral("Nástroje"));
    nastroje->addActions(
        {Menu_Nastroje_NastavitZnacku, Menu_Nastroje_Obarvit, Menu_Nastroje_Odbarvit});
    nastroje->addSeparator();
    nastroje->addAction(Menu_Nastroje_Protokoly);
    nastroje->addSeparator();
    nastroje->addActions(
        {Menu_Nastroje_AutoOdpovedi, Menu_Nastroje_VystupSkriptu, Menu_Nastroje_ZnovuNacistSkript});
    nastroje->addSeparator();
    nastroje->addAction(Menu_Nastroje_ReportBug);

    QMenu* komunikace = menuBar()->addMenu(QStringLiteral("Komunikace"));
    komunikace->addActions({Menu_Komunikace_Pause, Menu_Komunikace_VymazatObsah});
    komunikace->addSeparator();
    komunikace->addAction(Menu_Komunikace_Break);
    komunikace->addSeparator();
    komunikace->addAction(Menu_Nastaveni_Komunikace);

    QMenu* napoveda = menuBar()->addMenu(QStringLiteral("Nápověda"));
    napoveda->addAction(Menu_Napoveda_Novinky);
    napoveda->addSeparator();
    napoveda->addAction(Menu_Napoveda_About);
}

void THlavni::createToolBar()
{
    ToolBar1 = addToolBar(QStringLiteral("ToolBar1"));
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setIconSize(QSize(24, 24));
    ToolBar1->addActions({Menu_Soubor_OtevritSSC, Menu_Soubor_UlozitSSC});
    ToolBar1->addSeparator();
    ToolBar1->addAction(Menu_Soubor_ZaznamenavatPrubeh);
    ToolBar1->addSeparator();
    ToolBar1->addAction(Menu_Hledat_Hledat);
    ToolBar1->addSeparator();
    ToolBar1->addActions({Menu_Zobrazit_HEX, Menu_Zobrazit_ASCII, Menu_Zobrazit_Terminal});
    ToolBar1->addSeparator();
    ToolBar1->addAction(Menu_Zobrazit_TOP);
    ToolBar1->addSeparator();
    ToolBar1->addAction(Menu_Nastroje_Protokoly);
    // Kept, unlike the other separators, so that it can be hidden and shown together with the
    // protocols button; otherwise two separators would stand side by side while the button is
    // hidden.
    ToolBar_ProtokolySeparator = ToolBar1->addSeparator();
    ToolBar1->addActions(
        {Menu_Nastroje_Obarvit, Menu_Nastroje_Odbarvit, Menu_Nastroje_NastavitZnacku});
    ToolBar1->addSeparator();
    ToolBar1->addAction(Menu_Komunikace_Pause);
    ToolBar1->addSeparator();
    ToolBar1->addAction(Menu_Komunikace_VymazatObsah);
    // Present only with ShowProtocols (the protocols module shows them).
    Menu_Nastroje_Protokoly->setVisible(false);
    ToolBar_ProtokolySeparator->setVisible(false);
}

void THlavni::createPanels()
{
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    Panel_Top = new QWidget(central);
    Panel_Top->setObjectName(QStringLiteral("Panel_Top"));
    // Four rows of the sending group (the line-end box has one of its own).
    Panel_Top->setFixedHeight(116);
    auto* top = new QHBoxLayout(Panel_Top);
    top->setContentsMargins(2, 2, 2, 2);
    top->setSpacing(4);
    TopLeftLayout = new QHBoxLayout;
    TopLeftLayout->setContentsMargins(0, 0, 0, 0);
    top->addLayout(TopLeftLayout);
    // Two pages share this place: the host for the sending group and the paused panel, which
    // showPaused swaps. The host is added first and so becomes the current page, matching a
    // capture that is not paused.
    m_topRight = new QStackedWidget(Panel_Top);
    GroupBox1Host = new QWidget(m_topRight);
    GroupBox1Host->setObjectName(QStringLiteral("GroupBox1Host"));
    auto* hostLayout = new QHBoxLayout(GroupBox1Host);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    Panel_Pozastaveno = new QWidget(m_topRight);
    Panel_Pozastaveno->setObjectName(QStringLiteral("Panel_Pozastaveno"));
    auto* pausedLayout = new QHBoxLayout(Panel_Pozastaveno);
    pausedLayout->setContentsMargins(0, 0, 0, 0);
    m_topRight->addWidget(GroupBox1Host);
    m_topRight->addWidget(Panel_Pozastaveno);
    top->addWidget(m_topRight, 1);
    column->addWidget(Panel_Top);

    Panel_Bottom = new QWidget(central);
    Panel_Bottom->setObjectName(QStringLiteral("Panel_Bottom"));
    auto* bottom = new QVBoxLayout(Panel_Bottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    BottomStack = new QStackedWidget(Panel_Bottom);
    bottom->addWidget(BottomStack);
    CapturePane = new QWidget(BottomStack);
    CapturePane->setObjectName(QStringLiteral("CapturePane"));
    BottomStack->addWidget(CapturePane);
    // Connected only after CapturePane was added, because adding the first page already changes
    // the current index, and layoutViews would then use grids that do not exist yet. Later, a
    // return from another page to the capture lays the grids out again.
    connect(BottomStack, &QStackedWidget::currentChanged, this, [this] {
        if (!terminalShown())
            layoutViews();
    });
    column->addWidget(Panel_Bottom, 1);
    setCentralWidget(central);

    m_hexModel = new CaptureModel(*m_window, CaptureModel::Form::Hex, this);
    m_ascModel = new CaptureModel(*m_window, CaptureModel::Form::Ascii, this);
    // The grids and the scroll bar are plain children of CapturePane, which has no layout;
    // layoutViews alone places them within this class.
    GridHEX = new CaptureGrid(*m_window, m_hexModel, CapturePane);
    GridHEX->setObjectName(QStringLiteral("GridHEX"));
    GridTXT = new CaptureGrid(*m_window, m_ascModel, CapturePane);
    GridTXT->setObjectName(QStringLiteral("GridTXT"));
    ScrollBar = new CaptureScrollBar(CapturePane);
    ScrollBar->setObjectName(QStringLiteral("ScrollBar"));
    ScrollBar->setSingleStep(1);
    // Reports the pane's size changes to eventFilter. Installed once the grids and the scroll bar
    // exist, since layoutViews uses them without a check.
    CapturePane->installEventFilter(this);

    auto* popup = new QMenu(this);
    popup->setObjectName(QStringLiteral("PopupGrid"));
    PopupGrid = popup;
    popup->addActions({Menu_Nastroje_NastavitZnacku, PM_ObarvitNaMistK, PM_VseODbarvit});
    popup->addSeparator();
    popup->addAction(Menu_Komunikace_VymazatObsah);
    popup->addSeparator();
    popup->addAction(Menu_Komunikace_Pause);
    popup->addSeparator();
    popup->addActions({Menu_Editace_ZacatekBloku, Menu_Editace_KonecBloku, Menu_Editace_ZrusitBlok,
                       Menu_Editace_KopirovatBlok, Menu_Editace_ZobrazitSchranku});
    for (CaptureGrid* grid : {GridHEX, GridTXT}) {
        grid->setPopupMenu(popup);
        grid->keyHandler = [this](QKeyEvent* key) { return handleGridKey(key); };
        // The wheel does what the keys do: a positive step runs MyKeyDown, any other MyKeyUp. It
        // works on the shared CaptureWindow, so one handler serves both grids.
        grid->wheelHandler = [this](int step) {
            step > 0 ? CaptureKeys::MyKeyDown(*m_window) : CaptureKeys::MyKeyUp(*m_window);
        };
    }
}

void THlavni::initActionsConnections()
{
    connect(Menu_Soubor_Konec, &QAction::triggered, this, &QWidget::close);
    // The handlers listen to triggered, which setChecked does not emit. So applySettings and
    // showPaused can set the check marks without running a handler, and applySettings has to apply
    // the states itself.
    connect(Menu_Zobrazit_HEX, &QAction::triggered, this, &THlavni::showHideViews);
    connect(Menu_Zobrazit_ASCII, &QAction::triggered, this, &THlavni::showHideViews);
    connect(Menu_Zobrazit_TOP, &QAction::triggered, this, [this](bool on) {
        Panel_Top->setVisible(on);
        settings().writeBool(kCheckButtons, QStringLiteral("Menu_Zobrazit_TOP"), on);
    });
    connect(Menu_Komunikace_Pause, &QAction::triggered, this, &THlavni::togglePause);
    // The false makes clearCapture ask first, if that question is switched on.
    connect(Menu_Komunikace_VymazatObsah, &QAction::triggered, this,
            [this] { clearCapture(false); });
    connect(m_pipeline, &CapturePipeline::blockAppended, this, &THlavni::onBlockAppended);
    // The window follows the capture's pause, also when storing stopped by itself.
    connect(m_pipeline, &CapturePipeline::pausedChanged, this, &THlavni::showPaused);
    // Shown once the receive handler that met the failed write has returned.
    connect(
        m_pipeline, &CapturePipeline::storingStopped, this,
        [](const QString& message) { MessageDialog(message, MsgKind::Error, mbOk); },
        Qt::QueuedConnection);
    // A split recording under the store's bound starts its next file with an empty store.
    connect(m_pipeline, &CapturePipeline::storeClearedForSplit, this, [this] {
        // The pipeline reports a store that is already cleared, so only the analysis, the caption
        // and the listeners are brought into line. Unlike in clearCapture, no question is asked
        // and the views keep their enabled state.
        m_analysis.clearCapture();
        resetCaption();
        Q_EMIT m_events.captureCleared();
    });
    // The two directions of scrolling: the CaptureWindow moves the bar, and the user's move of the
    // bar goes to ShowFrom. m_programScroll breaks the circle, as it is set while syncScrollBar
    // changes the bar.
    connect(m_window, &CaptureWindow::scrollChanged, this, &THlavni::syncScrollBar);
    connect(ScrollBar, &QScrollBar::valueChanged, this, [this](int value) {
        if (!m_programScroll)
            m_window->ShowFrom(value);
    });
    syncScrollBar();
    // Covers an end of the application that does not pass through closeEvent. No question about
    // unsaved data is asked on this path.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &THlavni::FormClose);
    // Files dropped onto the window go to the data files.
    setAcceptDrops(true);
}

void THlavni::applySettings()
{
    IniFile& ini = settings();
    // Both check marks must be set before showHideViews is called, because it writes both back to
    // the settings. Called after the first only, it would replace the stored ASCII choice with the
    // unchecked state of the new action.
    Menu_Zobrazit_HEX->setChecked(
        ini.readBool(kCheckButtons, QStringLiteral("Menu_Zobrazit_HEX"), true));
    Menu_Zobrazit_ASCII->setChecked(
        ini.readBool(kCheckButtons, QStringLiteral("Menu_Zobrazit_ASCII"), true));
    showHideViews();
    Menu_Zobrazit_TOP->setChecked(
        ini.readBool(kCheckButtons, QStringLiteral("Menu_Zobrazit_TOP"), true));
    Panel_Top->setVisible(Menu_Zobrazit_TOP->isChecked());
    m_window->setCursorOnBytesOnly(
        ini.readBool(kCheckButtons, QStringLiteral("CB_KurzorJenNaZn"), true));
    m_pipeline->setAutoScroll(ini.readBool(kCheckButtons, QStringLiteral("CB_AutoScroll"), true));
    // Limited while still 64 bits wide and only then narrowed to int: a stored 0 becomes 1, 250000
    // becomes 100000, and a missing value gives 11.
    m_pageJump = int(std::clamp<qint64>(
        ini.readInteger(QStringLiteral("Values"), QStringLiteral("PageJumpValue"), 11), 1, 100000));

    // The update agent finds the program through this value; failures are of no concern.
    QSettings agent(QStringLiteral("Serialscope"), QStringLiteral("UpdateAgent"));
    agent.setValue(QStringLiteral("Serialscope"),
                   App::AppDir() + QStringLiteral("|https://www.serialscope.cz/update.xml"));

    const bool matrix =
        ini.readBool(QStringLiteral("Booleans"), QStringLiteral("MatrixMode"), false);
    // Both grids get the same mode, as layoutViews takes the row count of one of them for both.
    GridHEX->setMatrixMode(matrix);
    GridTXT->setMatrixMode(matrix);
}

// Makes the views match the two check marks, then stores both. Each may be off: with both off, the
// pane shows only the scroll bar and the number of visible rows stays as it was.
void THlavni::showHideViews()
{
    GridHEX->setVisible(Menu_Zobrazit_HEX->isChecked());
    GridTXT->setVisible(Menu_Zobrazit_ASCII->isChecked());
    layoutViews();
    settings().writeBool(kCheckButtons, QStringLiteral("Menu_Zobrazit_HEX"),
                         Menu_Zobrazit_HEX->isChecked());
    settings().writeBool(kCheckButtons, QStringLiteral("Menu_Zobrazit_ASCII"),
                         Menu_Zobrazit_ASCII->isChecked());
}

// Places the views by hand and tells the CaptureWindow how many rows fit. It runs after a resize
// of the pane, a change of the shown views, a return from the terminal page and a zoom, since each
// can change the row count.
void THlavni::layoutViews()
{
    const int barWidth = ScrollBar->sizeHint().width();
    const int width = CapturePane->width() - barWidth;
    const int height = CapturePane->height();
    const bool hex = Menu_Zobrazit_HEX->isChecked();
    const bool asc = Menu_Zobrazit_ASCII->isChecked();
    // With both views on and a height of 400, each gets 198 pixels and the lower one starts at
    // 202, leaving a gap of 4. With one view on, it gets 398 and starts at the top.
    const int each = (hex && asc) ? qRound(height / 2.0 - 2) : height - 2;
    GridHEX->setGeometry(0, 0, width, each);
    GridTXT->setGeometry(0, hex ? height - each : 0, width, each);
    ScrollBar->setGeometry(width, 0, barWidth, height);
    // Both views are as high and show the same rows.
    if (hex || asc)
        m_window->setVisibleRows((hex ? GridHEX : GridTXT)->rowsInView());
}

void THlavni::dragEnterEvent(QDragEnterEvent* event)
{
    // Qt delivers a drop only after the drag was accepted, so dropEvent can take the URLs without
    // testing for them again.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void THlavni::dropEvent(QDropEvent* event)
{
    event->acceptProposedAction();
    Q_EMIT m_events.filesDropped(event->mimeData()->urls());
}

bool THlavni::eventFilter(QObject* watched, QEvent* event)
{
    // Only the resize is of interest; the event still goes on to the base class and is not
    // consumed here.
    if (watched == CapturePane && event->type() == QEvent::Resize)
        layoutViews();
    return QMainWindow::eventFilter(watched, event);
}

bool THlavni::handleGridKey(QKeyEvent* key)
{
    // The window's own key handling applies only while the cursor is kept on bytes. Otherwise
    // false is returned without asking CaptureKeys.
    if (!m_window->cursorOnBytesOnly())
        return false;
    return CaptureKeys::HandleKey(*m_window, key->key(), key->modifiers(), m_pageJump);
}

void THlavni::syncScrollBar()
{
    // Set before the range changes, because a smaller maximum can already move the bar's value and
    // emit valueChanged. Without the flag that interim value would reach ShowFrom and scroll the
    // capture.
    m_programScroll = true;
    // The CaptureWindow counts in 64 bits, QScrollBar in int: 3000000000 becomes 2147483647
    // instead of wrapping to a negative number.
    const auto toInt = [](qint64 v) { return int(std::min<qint64>(v, INT_MAX)); };
    ScrollBar->setMaximum(toInt(m_window->scrollMaximum()));
    // Qt's scroll bar needs a positive page step for a non-empty range.
    ScrollBar->setPageStep(std::max(1, toInt(m_window->scrollLargeStep())));
    // Comes after the maximum, since Qt limits the value to the current range: going from a
    // maximum of 10 to 50, a position of 50 set first would end up as 10.
    ScrollBar->setValue(toInt(m_window->scrollPosition()));
    m_programScroll = false;
}

bool THlavni::terminalShown() const
{
    // Any page other than CapturePane counts as the terminal, so a further page added to
    // BottomStack would change the meaning of this test.
    return BottomStack->currentWidget() != CapturePane;
}

// Uses the enabled state of GridHEX as the flag, which setViewsEnabled switches together with the
// other views. It does not depend on the page in front or on whether the hexadecimal view is
// visible.
bool THlavni::captureShown() const
{
    return GridHEX->isEnabled();
}

void THlavni::pauseCapture()
{
    // Acts like a click on the action, so it toggles: called during a pause, it resumes the
    // capture.
    Menu_Komunikace_Pause->trigger();
}

// A new block means the views no longer show just the loaded file, so the file name leaves the
// caption. The first block after a start or a clearing also makes the views, saving and export
// available.
void THlavni::onBlockAppended()
{
    resetCaption();
    SetToEnabled();
}

void THlavni::resetCaption()
{
    setWindowTitle(m_windowCaption);
}

void THlavni::showCaptionWithFile(const QString& fileName)
{
    setWindowTitle(m_windowCaption + QStringLiteral(" ; ") + fileName);
}

void THlavni::setViewsEnabled(bool on)
{
    // The casts give the list one element type, as the three pointers are of different classes.
    for (QWidget* w : {static_cast<QWidget*>(GridHEX), static_cast<QWidget*>(GridTXT),
                       static_cast<QWidget*>(ScrollBar)})
        w->setEnabled(on);
    // Saving, export and clearing make sense only with data, so they follow the views.
    // FormCloseQuery relies on this when it checks Menu_Soubor_UlozitSSC before saving.
    for (QAction* a :
         {Menu_Komunikace_VymazatObsah, Menu_Soubor_UlozitSSC, Menu_Soubor_ExportovatCSV})
        a->setEnabled(on);
}

void THlavni::SetToEnabled()
{
    setViewsEnabled(true);
}

void THlavni::SetToDisabled()
{
    setViewsEnabled(false);
}

void THlavni::togglePause()
{
    // The pipeline holds the true state. The check mark that Qt has just flipped is not read;
    // showPaused sets it again from the pipeline's signal.
    m_pipeline->setPaused(!m_pipeline->Paused());
}

// Reached through the pipeline's signal, so a pause by the user and one the pipeline makes itself
// look the same. The action's text, tool tip and icon name what the next click will do, not the
// present state.
void THlavni::showPaused(bool paused)
{
    Menu_Komunikace_Pause->setChecked(paused);
    m_topRight->setCurrentWidget(paused ? Panel_Pozastaveno : GroupBox1Host);
    if (paused) {
        Menu_Komunikace_Pause->setText(QStringLiteral("S&pustit sledování"));
        Menu_Komunikace_Pause->setToolTip(QStringLiteral("Spustí vysílání a přijímání dat"));
        Menu_Komunikace_Pause->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    } else {
        Menu_Komunikace_Pause->setText(QStringLiteral("&Pozastavit sledování"));
        Menu_Komunikace_Pause->setToolTip(QStringLiteral("Pozastaví vysílání a přijímání dat"));
        Menu_Komunikace_Pause->setIcon(style()->standardIcon(QStyle::SP_MediaPause));
    }
    views().recolourAll();
    // Emitted last, so listeners find the window already in its new state.
    Q_EMIT m_events.pausedChanged(paused);
}

// Clears what is in front: with the terminal shown, only a request goes out and the capture is
// untouched, whatever silent says. Otherwise silent skips the question but not the clearing, and
// any answer except Yes leaves everything as it is.
void THlavni::clearCapture(bool silent)
{
    if (terminalShown()) {
        Q_EMIT m_events.terminalClearRequested();
        return;
    }
    if (!silent && SwitchOn(BehaviourSwitch::ConfirmEraseWin) &&
        MessageDialog(
            QStringLiteral("Opravdu si přejete vymazat obsah?\r\nPokud se zapisuje průběh "
                           "komunikace do souboru, tak ten vymazán nebude a bude se v "
                           "něm dál plynule pokračovat v zapisování."),
            MsgKind::Confirmation, mbYes | mbNo) != mbYes)
        return;
    m_analysis.clearCapture();
    m_pipeline->clearCapture();
    SetToDisabled();
    resetCaption();
    // Comes after the clearing, so listeners meet an emptied analysis and pipeline and disabled
    // views.
    Q_EMIT m_events.captureCleared();
}

void THlavni::TimerAfterStartTimer()
{
    TimerAfterStart->stop();
    const QString version = programValue(QStringLiteral("FileVersion"));
    IniFile& ini = settings();
    const QString key = QStringLiteral("SERSCOPEVersion");
    // A missing key counts as a change, so the first run announces the news as well. The
    // comparison is made now, because the guard below overwrites the stored version on leaving the
    // function.
    const bool changed = !ini.valueExists(QStringLiteral("Values"), key) ||
                         ini.readString(QStringLiteral("Values"), key) != version;
    // Stored whatever the news do, also when an error escapes them.
    const auto storeVersion = qScopeGuard(
        [&ini, &key, &version] { ini.writeString(QStringLiteral("Values"), key, version); });
    if (ini.readBool(QStringLiteral("Booleans"), QStringLiteral("ShowChangesDlgAfterUpdate"),
                     true) &&
        changed)
        Q_EMIT m_events.newsDue();
}

// Decides whether the window may close and, if so, starts the exit. Unsaved data lead to a
// question only when ConfirmOnHalt is on; with saved data or the switch off, the exit starts at
// once.
bool THlavni::FormCloseQuery()
{
    if (!m_pipeline->DataSaved() && SwitchOn(BehaviourSwitch::ConfirmOnHalt)) {
        const MsgButton answer =
            MessageDialog(QStringLiteral("Data nejsou uložena, přejete si je uložit nyní?"),
                          MsgKind::Confirmation, mbYes | mbNo | mbCancel);
        // Cancel, or any answer other than Yes and No, returns before m_closing is set, so the
        // window stays usable and a later close asks again.
        if (answer != mbYes && answer != mbNo)
            return false;
        if (answer == mbYes && saveData && Menu_Soubor_UlozitSSC->isEnabled())
            saveData();
    }
    // Set before closingDown and the event processing, since closeEvent uses it to turn away a
    // second close that arrives while this one is under way.
    m_closing = true;
    Q_EMIT m_events.closingDown();
    // The events that wait after the port closed are handled before the window goes. Another
    // close among them is ignored by closeEvent (the exit already goes on); a termination
    // request ends the window through FormClose, which runs once.
    QCoreApplication::processEvents();
    return true;
}

// Handles three states: a window already closed accepts at once, one whose exit is under way
// ignores the event, and otherwise FormCloseQuery decides. Testing m_closed first matters, because
// FormClose sets both flags.
void THlavni::closeEvent(QCloseEvent* event)
{
    if (m_closed) {
        event->accept();
        return;
    }
    if (m_closing) { // a close handled while the exit goes on: the exit itself closes
        event->ignore();
        return;
    }
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    // Returns at once if the events handled inside FormCloseQuery have already ended the window.
    FormClose();
}

void THlavni::FormClose()
{
    if (m_closed)
        return;
    // Both flags are set before the signal, so a listener that causes another close finds the work
    // marked as done and cannot start it again.
    m_closed = true;
    m_closing = true;
    // Emitted while the store is still open, so listeners can finish with the capture before it
    // goes. After a failed FormCreate it can also reach modules when only some of them were
    // attached.
    Q_EMIT m_events.formClosing();
    // Null when FormCreate failed before the store was made.
    if (m_store)
        m_store->closeAndRemove();
}
