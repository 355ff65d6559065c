#include "protocols/widgets/TFrm_Protokoly.h"

#include "base/core/Conversions.h"
#include "base/core/Dialogs.h"
#include "protocols/core/ProtocolFile.h"
#include "protocols/core/ProtocolSendTarget.h"
#include "protocols/widgets/ControlTextDelegate.h"

// Qt
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
// std
#include <tuple>

using namespace Proto;

namespace {

constexpr int kWidth = 556;
constexpr int kPagesHeight = 215;
constexpr int kResultHeight = 108; // the two result boxes with their captions
constexpr int kButtonsHeight = 34;
constexpr int kHexPicker = 0;
constexpr int kAscPicker = 1;

const QString kNone = QStringLiteral("Žádném");

int pickerIndex(TemplateKind kind)
{
    return kind == TemplateKind::Hex ? kHexPicker : kAscPicker;
}

QString linkText(const QString& text)
{
    return QStringLiteral("<a href=\"#\" style=\"color: navy;\">%1</a>").arg(text.toHtmlEscaped());
}

// Control characters as their pictures; the field lists and the ASCII result show text this way.
QString displayText(const QString& ascii)
{
    return AsciiEditText(Conv::TextToBytes(ascii));
}

void moveToScreenCentre(QWidget* window)
{
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - window->rect().center());
}

// A text of the same length (the HEX edit upper-cased) keeps the cursor where the user typed.
void setEditText(QLineEdit* edit, const QString& text)
{
    if (edit->text() == text)
        return;
    const int cursor = edit->cursorPosition();
    const bool sameLength = edit->text().size() == text.size();
    edit->setText(text);
    if (sameLength)
        edit->setCursorPosition(cursor);
}

// A named push button appended to a row of buttons; Enter does not press it.
QPushButton* addButton(QBoxLayout* row, QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    row->addWidget(b);
    return b;
}

// The OK and Storno buttons at the foot of a tool window; Storno hides the window.
QPushButton* addOkCancel(QBoxLayout* layout, QWidget* window)
{
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("OK"), window);
    auto* cancel = new QPushButton(QStringLiteral("Storno"), window);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, window, &QWidget::hide);
    return ok;
}

} // namespace

TFrm_Protokoly::TFrm_Protokoly(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Frm_Protokoly"));
    setWindowTitle(QStringLiteral("Protokoly"));

    createResultArea();
    createPages();
    createChangeWindow();
    createPicker(TemplateKind::Hex);
    createPicker(TemplateKind::Ascii);
    createNamingWindow();
    createBindingsWindow();
    createPopup();

    connect(&m_book, &ProtocolBook::fieldsChanged, this, &TFrm_Protokoly::refreshList);
    connect(&m_book, &ProtocolBook::targetChanged, this, &TFrm_Protokoly::refreshTarget);
    connect(&m_book, &ProtocolBook::resultChanged, this, &TFrm_Protokoly::refreshResult);
    connect(&m_book, &ProtocolBook::built, this, &TFrm_Protokoly::setModeAfterBuild);
    for (int p = 0; p < PageCount; ++p) {
        refreshList(p);
        refreshTarget(p);
    }
    NactiVazby();
    syncEditor();

    setFixedSize(kWidth, kPagesHeight + kResultHeight + kButtonsHeight);
    moveToScreenCentre(this);
}

// --- construction ---------------------------------------------------------------------------

void TFrm_Protokoly::createPages()
{
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->setGeometry(0, 0, kWidth, kPagesHeight);
    // All eight tabs in one row.
    PageControl->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 3px 7px; }"));
    for (int p = 0; p < PageCount; ++p) {
        const ProtocolPage& info = Page(p);
        auto* sheet = new QWidget;
        sheet->setObjectName(info.name + QStringLiteral("Sheet"));
        auto* layout = new QVBoxLayout(sheet);
        layout->setContentsMargins(2, 2, 2, 2);
        layout->setSpacing(3);

        auto* list = new QTableWidget(int(info.fields.size()), 3, sheet);
        list->setObjectName(info.name + QStringLiteral("List"));
        list->setHorizontalHeaderLabels(
            {QStringLiteral("Popis"), QStringLiteral("Obsah HEX"), QStringLiteral("Obsah ASCII")});
        list->setColumnWidth(0, 100);
        list->setColumnWidth(1, 222);
        list->setColumnWidth(2, 222);
        list->horizontalHeader()->setStretchLastSection(true); // narrower by the scroll bar
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setItemDelegateForColumn(2, new ControlTextDelegate(list));
        list->horizontalHeader()->setSectionsClickable(false);
        list->horizontalHeader()->setHighlightSections(false);
        list->verticalHeader()->hide();
        list->verticalHeader()->setDefaultSectionSize(18);
        list->setShowGrid(true);
        list->setSelectionBehavior(QAbstractItemView::SelectRows);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        list->setWordWrap(false);
        connect(list, &QTableWidget::cellDoubleClicked, this, [this, p] { ListDblClick(p); });
        Lists[size_t(p)] = list;
        layout->addWidget(list, 1);

        auto* row = new QHBoxLayout;
        row->setSpacing(4);
        row->addWidget(new QLabel(QStringLiteral("Výledek použít jako data v protokolu:"), sheet));
        auto* target = new QLabel(sheet);
        target->setObjectName(info.name + QStringLiteral("LabTo"));
        target->setTextFormat(Qt::RichText);
        target->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
        connect(target, &QLabel::linkActivated, this, [this, p] { LabToClick(p); });
        LabTo[size_t(p)] = target;
        row->addWidget(target);
        if (info.hasAutoInc()) {
            auto* box = new QCheckBox(QStringLiteral("Auto Inc"), sheet);
            box->setObjectName(info.name + QStringLiteral("_AutoInc"));
            box->setChecked(m_book.autoInc(p));
            connect(box, &QCheckBox::toggled, this,
                    [this, p](bool on) { m_book.setAutoInc(p, on); });
            AutoInc[size_t(p)] = box;
            row->addSpacing(16);
            row->addWidget(box);
        }
        row->addStretch(1);
        layout->addLayout(row);
        // Room under the row for the link and the check box that lie over every page.
        layout->addSpacing(18);
        PageControl->addTab(sheet, info.caption);
    }
    connect(PageControl, &QTabWidget::currentChanged, this, &TFrm_Protokoly::PageControlChange);

    // Over the lower right of every page.
    auto* corner = new QWidget(this);
    auto* cornerLayout = new QHBoxLayout(corner);
    cornerLayout->setContentsMargins(0, 0, 0, 0);
    cornerLayout->setSpacing(12);
    LAB_Vazby = new QLabel(linkText(QStringLiteral("Vazby protokolů ...")), corner);
    LAB_Vazby->setObjectName(QStringLiteral("LAB_Vazby"));
    LAB_Vazby->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    connect(LAB_Vazby, &QLabel::linkActivated, this, [this] { showToolWindow(VazbyWin); });
    CB_ZobrazitVysledek = new QCheckBox(QStringLiteral("Zobrazit výsledek"), corner);
    CB_ZobrazitVysledek->setObjectName(QStringLiteral("CB_ZobrazitVysledek"));
    CB_ZobrazitVysledek->setToolTip(
        QStringLiteral("Určuje, zda se má ve spodní části okna zobrazit výsledek."));
    CB_ZobrazitVysledek->setChecked(true);
    connect(CB_ZobrazitVysledek, &QCheckBox::clicked, this,
            &TFrm_Protokoly::CB_ZobrazitVysledekClick);
    cornerLayout->addWidget(LAB_Vazby);
    cornerLayout->addWidget(CB_ZobrazitVysledek);
    corner->adjustSize();
    corner->move(kWidth - corner->width() - 8, kPagesHeight - corner->height() - 4);
    corner->raise();
}

void TFrm_Protokoly::createResultArea()
{
    Panel_Vysledek = new QWidget(this);
    Panel_Vysledek->setObjectName(QStringLiteral("Panel_Vysledek"));
    Panel_Vysledek->setGeometry(0, kPagesHeight, kWidth, kResultHeight + kButtonsHeight);
    auto* layout = new QVBoxLayout(Panel_Vysledek);
    layout->setContentsMargins(6, 2, 6, 4);
    layout->setSpacing(0);
    const auto box = [this, layout](const char* name, const QString& caption) {
        layout->addWidget(new QLabel(caption, Panel_Vysledek));
        auto* edit = new QTextEdit(Panel_Vysledek);
        edit->setObjectName(QLatin1String(name));
        edit->setReadOnly(true);
        edit->setFrameShape(QFrame::NoFrame);
        edit->setWordWrapMode(QTextOption::WrapAnywhere);
        edit->setFixedHeight(2 * edit->fontMetrics().lineSpacing() + 8);
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        layout->addWidget(edit);
        return edit;
    };
    VysledekHEX = box("VysledekHEX", QStringLiteral("Výsledek HEX:"));
    VysledekASC = box("VysledekASC", QStringLiteral("Výsledek ASCII:"));
    layout->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    Butt_Odeslat = addButton(buttons, Panel_Vysledek, "Butt_Odeslat", QStringLiteral("&Odeslat"));
    Butt_Zkopirovat = addButton(buttons, Panel_Vysledek, "Butt_Zkopirovat",
                                QStringLiteral("Zkopírovat do &hlavního okna"));
    buttons->addStretch(1);
    Butt_Zavrit = addButton(buttons, Panel_Vysledek, "Butt_Zavrit", QStringLiteral("Zavřít"));
    layout->addLayout(buttons);
    connect(Butt_Odeslat, &QPushButton::clicked, this, &TFrm_Protokoly::Butt_OdeslatClick);
    connect(Butt_Zkopirovat, &QPushButton::clicked, this, &TFrm_Protokoly::Butt_ZkopirovatClick);
    connect(Butt_Zavrit, &QPushButton::clicked, this, &QWidget::hide);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::hide);

    // The notice lies over whatever is right under the pages.
    Panel_NelzeEditovat = new QLabel(QStringLiteral("Tuto položku nelze editovat !!"), this);
    Panel_NelzeEditovat->setObjectName(QStringLiteral("Panel_NelzeEditovat"));
    Panel_NelzeEditovat->setGeometry(0, kPagesHeight, kWidth, kResultHeight);
    Panel_NelzeEditovat->setAlignment(Qt::AlignCenter);
    Panel_NelzeEditovat->setWordWrap(true);
    Panel_NelzeEditovat->setAutoFillBackground(true);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(15);
    font.setBold(true);
    Panel_NelzeEditovat->setFont(font);
    Panel_NelzeEditovat->setStyleSheet(QStringLiteral("color: red;"));
    Panel_NelzeEditovat->hide();
    Panel_NelzeEditovat->installEventFilter(this);
    NelzeEditovatTimer = new QTimer(this);
    NelzeEditovatTimer->setObjectName(QStringLiteral("NelzeEditovatTimer"));
    NelzeEditovatTimer->setInterval(1000);
    connect(NelzeEditovatTimer, &QTimer::timeout, this, &TFrm_Protokoly::NoticeTimerTimer);
}

QWidget* TFrm_Protokoly::createToolWindow(const char* name, const QString& caption)
{
    auto* window = new QWidget(this, Qt::Tool);
    window->setObjectName(QLatin1String(name));
    window->setWindowTitle(caption);
    window->installEventFilter(this);
    return window;
}

void TFrm_Protokoly::createChangeWindow()
{
    ZmenitObsahWin = createToolWindow("ZmenitObsahWin", QString());
    auto* grid = new QGridLayout(ZmenitObsahWin);
    const auto modeRow = [this, grid](int row, const char* radioName, const QString& caption,
                                      const char* editName, const char* buttonName,
                                      const char* labelName, ChangeMode mode) {
        auto* radio = new QRadioButton(caption, ZmenitObsahWin);
        radio->setObjectName(QLatin1String(radioName));
        connect(radio, &QRadioButton::clicked, this, [this, mode] { RB_ModeClick(mode); });
        auto* edit = new QLineEdit(ZmenitObsahWin);
        edit->setObjectName(QLatin1String(editName));
        edit->setMinimumWidth(320);
        connect(edit, &QLineEdit::returnPressed, this, [this] { ApplyChange(true); });
        auto* button = new QToolButton(ZmenitObsahWin);
        button->setObjectName(QLatin1String(buttonName));
        button->setText(QStringLiteral("..."));
        auto* label = new QLabel(ZmenitObsahWin);
        label->setObjectName(QLatin1String(labelName));
        grid->addWidget(radio, row, 0);
        grid->addWidget(edit, row, 1);
        grid->addWidget(button, row, 2);
        auto* nameRow = new QHBoxLayout;
        nameRow->addWidget(new QLabel(QStringLiteral("Vybraná šablona:"), ZmenitObsahWin));
        nameRow->addWidget(label, 1);
        grid->addLayout(nameRow, row + 1, 1);
        return std::tuple{radio, edit, button, label};
    };
    std::tie(RB_Hex, TextToChngHex, Butt_HexSablony, VybranaSablona_Hex) =
        modeRow(0, "RB_Hex", QStringLiteral("HEX:"), "TextToChngHex", "Butt_HexSablony",
                "VybranaSablona_Hex", ChangeMode::Hex);
    std::tie(RB_Asc, TextToChngAsc, Butt_AscSablony, VybranaSablona_Asc) =
        modeRow(2, "RB_Asc", QStringLiteral("ASCII:"), "TextToChngAsc", "Butt_AscSablony",
                "VybranaSablona_Asc", ChangeMode::Ascii);
    connect(TextToChngHex, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_editor.editHex(text);
        syncEditor();
    });
    connect(TextToChngAsc, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_editor.editAsc(text);
        syncEditor();
    });
    connect(Butt_HexSablony, &QToolButton::clicked, this,
            [this] { ShowPicker(TemplateKind::Hex); });
    connect(Butt_AscSablony, &QToolButton::clicked, this,
            [this] { ShowPicker(TemplateKind::Ascii); });

    auto* buttons = new QHBoxLayout;
    Butt_ZmenitAZavrit =
        addButton(buttons, ZmenitObsahWin, "Butt_ZmenitAZavrit", QStringLiteral("Změnit a zavřít"));
    Butt_Zmenit = addButton(buttons, ZmenitObsahWin, "Butt_Zmenit", QStringLiteral("Změnit"));
    Butt_Storno = addButton(buttons, ZmenitObsahWin, "Butt_Storno", QStringLiteral("Storno"));
    buttons->addStretch(1);
    Butt_Ulozit = addButton(buttons, ZmenitObsahWin, "Butt_Ulozit", QStringLiteral("Uložit ..."));
    grid->addLayout(buttons, 4, 0, 1, 3);
    connect(Butt_ZmenitAZavrit, &QPushButton::clicked, this, [this] { ApplyChange(true); });
    connect(Butt_Zmenit, &QPushButton::clicked, this, [this] { ApplyChange(false); });
    connect(Butt_Storno, &QPushButton::clicked, ZmenitObsahWin, &QWidget::hide);
    connect(Butt_Ulozit, &QPushButton::clicked, this, &TFrm_Protokoly::Butt_UlozitClick);
}

void TFrm_Protokoly::createPicker(TemplateKind kind)
{
    const int k = pickerIndex(kind);
    QWidget* window =
        createToolWindow(k == kHexPicker ? "TextToChngHexWin" : "TextToChngAscWin", QString());
    auto* layout = new QVBoxLayout(window);
    auto* list = new QTreeWidget(window);
    list->setObjectName(k == kHexPicker ? QStringLiteral("TextToChngHexList")
                                        : QStringLiteral("TextToChngAscList"));
    list->setColumnCount(2);
    list->setHeaderHidden(true);
    list->setRootIsDecorated(false);
    list->setColumnWidth(0, 105);
    list->setColumnWidth(1, 105);
    list->setMinimumSize(232, 160);
    connect(list, &QTreeWidget::itemActivated, this, [this, kind] { PickerOkClick(kind); });
    layout->addWidget(list);
    QPushButton* ok = addOkCancel(layout, window);
    ok->setObjectName(list->objectName() + QStringLiteral("Ok"));
    connect(ok, &QPushButton::clicked, this, [this, kind] { PickerOkClick(kind); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    connect(escape, &QShortcut::activated, window, &QWidget::hide);
    PickerWin[size_t(k)] = window;
    PickerList[size_t(k)] = list;
    PickerOk[size_t(k)] = ok;
}

void TFrm_Protokoly::createNamingWindow()
{
    NazevNovePolozky_Win =
        createToolWindow("NazevNovePolozky_Win", QStringLiteral("Uložení položky ..."));
    auto* layout = new QVBoxLayout(NazevNovePolozky_Win);
    layout->addWidget(
        new QLabel(QStringLiteral("Zadejte název nové položky:"), NazevNovePolozky_Win));
    NazevNovePolozky = new QComboBox(NazevNovePolozky_Win);
    NazevNovePolozky->setObjectName(QStringLiteral("NazevNovePolozky"));
    NazevNovePolozky->setEditable(true);
    NazevNovePolozky->setInsertPolicy(QComboBox::NoInsert);
    NazevNovePolozky->setMinimumWidth(260);
    layout->addWidget(NazevNovePolozky);
    connect(addOkCancel(layout, NazevNovePolozky_Win), &QPushButton::clicked, this,
            &TFrm_Protokoly::NazevOkClick);
    connect(NazevNovePolozky->lineEdit(), &QLineEdit::returnPressed, this,
            &TFrm_Protokoly::NazevOkClick);
}

void TFrm_Protokoly::createBindingsWindow()
{
    VazbyWin = createToolWindow("VazbyWin", QStringLiteral("Vazby protokolů"));
    auto* layout = new QVBoxLayout(VazbyWin);
    VazbyTree = new QTreeWidget(VazbyWin);
    VazbyTree->setObjectName(QStringLiteral("VazbyTree"));
    VazbyTree->setHeaderHidden(true);
    VazbyTree->setMinimumSize(220, 260);
    layout->addWidget(VazbyTree);
    auto* ok = new QPushButton(QStringLiteral("OK"), VazbyWin);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    connect(ok, &QPushButton::clicked, VazbyWin, &QWidget::hide);
}

void TFrm_Protokoly::createPopup()
{
    LabToPopup = new QMenu(this);
    LabToPopup->setObjectName(QStringLiteral("LabToPopup"));
    ZadnemPopupItem = LabToPopup->addAction(kNone);
    ZadnemPopupItem->setObjectName(QStringLiteral("ZadnemPopupItem"));
    connect(ZadnemPopupItem, &QAction::triggered, this,
            [this] { PopupItemClick(ProtocolBook::NoTarget); });
    for (int p = 0; p < PageCount; ++p) {
        QAction* item = LabToPopup->addAction(Page(p).caption);
        item->setObjectName(Page(p).name + QStringLiteral("PopupItem"));
        connect(item, &QAction::triggered, this, [this, p] { PopupItemClick(p); });
        PopupItems[size_t(p)] = item;
    }
    connect(LabToPopup, &QMenu::aboutToShow, this, &TFrm_Protokoly::LabToPopupShow);
}

// --- showing and hiding ---------------------------------------------------------------------

void TFrm_Protokoly::toggleShown()
{
    if (isHidden()) {
        show();
    } else if (isMinimized()) {
        showNormal();
        raise();
    } else {
        hide();
    }
}

void TFrm_Protokoly::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous()) // restored from the task bar: still the same showing
        return;
    if (m_neverShown) {
        // Every page is built once, which loads its stored contents; the first page ends active.
        m_neverShown = false;
        for (const int p : {0, 1, 2, 3, 4, 5, 6, 7, 0}) {
            const QSignalBlocker block(PageControl);
            PageControl->setCurrentIndex(p);
            PageControlChange();
        }
    } else {
        m_book.Zmena(activePage());
    }
    Q_EMIT shownChanged(true);
}

void TFrm_Protokoly::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous()) // minimised: still shown
        return;
    for (QWidget* tool : {ZmenitObsahWin, PickerWin[0], PickerWin[1], VazbyWin})
        tool->hide();
    Q_EMIT shownChanged(false);
}

void TFrm_Protokoly::showToolWindow(QWidget* window)
{
    if (!window->property("placed").toBool()) {
        window->adjustSize();
        moveToScreenCentre(window);
        window->setProperty("placed", true);
    }
    window->show();
    window->raise();
    window->activateWindow();
}

bool TFrm_Protokoly::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Panel_NelzeEditovat && event->type() == QEvent::MouseButtonPress) {
        Panel_NelzeEditovat->show();
        NelzeEditovatTimer->start();
    } else if (event->type() == QEvent::Hide) {
        if (watched == NazevNovePolozky_Win) {
            ZmenitObsahWin->setEnabled(true);
        } else if (watched == ZmenitObsahWin || watched == PickerWin[0] ||
                   watched == PickerWin[1] || watched == VazbyWin) {
            NazevNovePolozky_Win->hide();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFrm_Protokoly::setPaused(bool paused)
{
    m_paused = paused;
    Butt_Odeslat->setEnabled(!paused && m_sendBlocked.isEmpty());
    Butt_Zkopirovat->setEnabled(!paused);
}

void TFrm_Protokoly::setSendBlocked(const QString& hint)
{
    m_sendBlocked = hint;
    Butt_Odeslat->setToolTip(hint);
    setPaused(m_paused);
}

int TFrm_Protokoly::activePage() const
{
    return PageControl->currentIndex();
}

// --- pages, fields and the result -----------------------------------------------------------

void TFrm_Protokoly::PageControlChange()
{
    for (QWidget* tool : {ZmenitObsahWin, PickerWin[0], PickerWin[1]})
        tool->hide();
    m_book.Zmena(activePage());
}

void TFrm_Protokoly::refreshList(int page)
{
    QTableWidget* list = Lists[size_t(page)];
    const QList<FrameField>& fields = m_book.fields(page);
    for (int row = 0; row < int(fields.size()); ++row) {
        const FrameField& f = fields[row];
        const QString texts[3] = {f.description, f.hex, displayText(f.ascii)};
        // The tip names the template the content came from.
        const QString tip = page == TremoServisni ? QString() : f.templateTag.mid(5);
        for (int column = 0; column < 3; ++column) {
            QTableWidgetItem* item = list->item(row, column);
            if (!item) {
                item = new QTableWidgetItem;
                list->setItem(row, column, item);
            }
            item->setText(texts[column]);
            item->setToolTip(tip);
        }
    }
}

void TFrm_Protokoly::refreshTarget(int page)
{
    const int target = m_book.target(page);
    LabTo[size_t(page)]->setText(
        linkText(target == ProtocolBook::NoTarget ? kNone : Page(target).caption));
}

void TFrm_Protokoly::refreshResult()
{
    VysledekHEX->setPlainText(m_book.result().hex);
    VysledekASC->setHtml(ControlTextHtml(displayText(m_book.result().ascii)));
}

void TFrm_Protokoly::setModeAfterBuild(int page)
{
    RB_ModeClick(page == TremoKorva ? ChangeMode::Ascii : ChangeMode::Hex);
}

void TFrm_Protokoly::ListDblClick(int page)
{
    const int row = Lists[size_t(page)]->currentRow();
    if (row < 0)
        return;
    if (!Page(page).isEditable(row)) {
        Panel_NelzeEditovat->setText(QStringLiteral("Položku: \"%1\" nelze editovat !!")
                                         .arg(m_book.fields(page)[row].description));
        Panel_NelzeEditovat->show();
        Panel_NelzeEditovat->raise();
        NelzeEditovatTimer->start();
        return;
    }
    NoticeTimerTimer();
    OpenChange(row);
}

void TFrm_Protokoly::NoticeTimerTimer()
{
    Panel_NelzeEditovat->hide();
    NelzeEditovatTimer->stop();
}

void TFrm_Protokoly::CB_ZobrazitVysledekClick()
{
    const bool shown = CB_ZobrazitVysledek->isChecked();
    // Unchecked, the result area slides under the pages so that only its buttons stay visible.
    Panel_Vysledek->move(0, shown ? kPagesHeight : kPagesHeight - kResultHeight);
    Panel_NelzeEditovat->resize(kWidth, shown ? kResultHeight : kButtonsHeight);
    PageControl->raise();
    CB_ZobrazitVysledek->parentWidget()->raise();
    Panel_NelzeEditovat->raise();
    setFixedSize(kWidth, kPagesHeight + kButtonsHeight + (shown ? kResultHeight : 0));
}

// --- the change window ----------------------------------------------------------------------

void TFrm_Protokoly::OpenChange(int field)
{
    m_settingUp = true;
    const int page = activePage();
    const FrameField& f = m_book.fields(page)[field];
    m_changeField = field;
    ZmenitObsahWin->setWindowTitle(QStringLiteral("Změnit obsah pro: ") + f.description);
    m_editor.open(f.hex, f.templateTag);
    syncEditor();
    showToolWindow(ZmenitObsahWin);
    modeEdit()->setFocus();
    const QString caption = Page(page).caption + QStringLiteral(", ") + f.description;
    for (const TemplateKind kind : {TemplateKind::Hex, TemplateKind::Ascii}) {
        fillPicker(kind);
        PickerWin[size_t(pickerIndex(kind))]->setWindowTitle(
            caption +
            (kind == TemplateKind::Hex ? QStringLiteral(", HEX") : QStringLiteral(", ASCII")));
    }
    m_settingUp = false;
}

QLineEdit* TFrm_Protokoly::modeEdit() const
{
    return m_editor.mode() == ChangeMode::Hex ? TextToChngHex : TextToChngAsc;
}

void TFrm_Protokoly::syncEditor()
{
    const bool hex = m_editor.mode() == ChangeMode::Hex;
    setEditText(TextToChngHex, m_editor.hexText());
    setEditText(TextToChngAsc, m_editor.ascText());
    VybranaSablona_Hex->setText(m_editor.hexName());
    VybranaSablona_Asc->setText(m_editor.ascName());
    (hex ? RB_Hex : RB_Asc)->setChecked(true);
    TextToChngHex->setEnabled(hex);
    Butt_HexSablony->setEnabled(hex);
    TextToChngAsc->setEnabled(!hex);
    Butt_AscSablony->setEnabled(!hex);
}

void TFrm_Protokoly::RB_ModeClick(ChangeMode mode)
{
    m_editor.setMode(mode);
    syncEditor();
    if (!ZmenitObsahWin->isVisible() || m_settingUp)
        return;
    PickerWin[size_t(mode == ChangeMode::Hex ? kAscPicker : kHexPicker)]->hide();
    modeEdit()->setFocus();
}

void TFrm_Protokoly::ApplyChange(bool close)
{
    if (!m_editor.hexValid()) {
        QLineEdit* focused = modeEdit();
        MessageDialog(QStringLiteral("Chybný formát HEX !!"), MsgKind::Error, mbOk);
        focused->setFocus();
        return;
    }
    const int page = activePage();
    const QString hex = m_editor.hexText();
    m_book.setField(page, m_changeField, hex, m_editor.templateTag());
    // Rebuilt before storing, so the window stays in step when the file cannot be written.
    m_book.Zmena(page);
    SaveFieldContent(Page(page), m_changeField, hex);
    if (close)
        ZmenitObsahWin->hide();
}

// --- template pickers and the naming window -------------------------------------------------

void TFrm_Protokoly::fillPicker(TemplateKind kind)
{
    const int k = pickerIndex(kind);
    m_templates[size_t(k)] = ReadTemplates(Page(activePage()), m_changeField, kind);
    QTreeWidget* list = PickerList[size_t(k)];
    list->clear();
    for (const FrameTemplate& t : m_templates[size_t(k)])
        list->addTopLevelItem(new QTreeWidgetItem(QStringList{t.name, t.content}));
    PickerOk[size_t(k)]->setEnabled(list->topLevelItemCount() > 0);
}

void TFrm_Protokoly::ShowPicker(TemplateKind kind)
{
    const int k = pickerIndex(kind);
    QTreeWidget* list = PickerList[size_t(k)];
    const QList<FrameTemplate>& templates = m_templates[size_t(k)];
    const QString text = kind == TemplateKind::Hex ? TextToChngHex->text() : TextToChngAsc->text();
    const int row = PickerRow(templates, text);
    if (row >= 0) {
        if (templates[row].content != text)
            list->scrollToTop();
        list->setCurrentItem(list->topLevelItem(row));
    }
    showToolWindow(PickerWin[size_t(k)]);
    list->setFocus();
}

void TFrm_Protokoly::PickerOkClick(TemplateKind kind)
{
    const int k = pickerIndex(kind);
    const int row =
        PickerList[size_t(k)]->indexOfTopLevelItem(PickerList[size_t(k)]->currentItem());
    if (row < 0)
        return;
    m_editor.pick(kind, m_templates[size_t(k)].at(row));
    syncEditor();
    PickerWin[size_t(k)]->hide();
    (kind == TemplateKind::Hex ? TextToChngHex : TextToChngAsc)->setFocus();
}

void TFrm_Protokoly::Butt_UlozitClick()
{
    NazevNovePolozky->clear();
    NazevNovePolozky->addItems(ReadTemplateNames(Page(activePage()), m_changeField));
    NazevNovePolozky->setEditText(QString());
    showToolWindow(NazevNovePolozky_Win);
    NazevNovePolozky->setFocus();
    ZmenitObsahWin->setEnabled(false);
}

void TFrm_Protokoly::NazevOkClick()
{
    const QString name = NazevNovePolozky->currentText();
    const QString content = m_editor.templateContent();
    const QString problem = TemplateStoreProblem(name, content);
    if (!problem.isEmpty()) {
        MessageDialog(problem, MsgKind::Error, mbOk);
        NazevNovePolozky->setFocus();
        return;
    }
    const TemplateKind kind = m_editor.templateKind();
    SaveTemplate(Page(activePage()), m_changeField, kind, name, content);
    fillPicker(kind);
    NazevNovePolozky_Win->hide();
    ZmenitObsahWin->activateWindow();
}

// --- sending and copying --------------------------------------------------------------------

void TFrm_Protokoly::Butt_OdeslatClick()
{
    if (m_target)
        m_target->sendHex(m_book.result().hex);
    m_book.advanceChain(activePage());
}

void TFrm_Protokoly::Butt_ZkopirovatClick()
{
    if (m_target)
        m_target->copyToComposer(m_book.result().hex);
}

// --- bindings -------------------------------------------------------------------------------

void TFrm_Protokoly::LabToClick(int page)
{
    QLabel* label = LabTo[size_t(page)];
    LabToPopup->popup(label->mapToGlobal(QPoint(0, label->height())));
}

void TFrm_Protokoly::LabToPopupShow()
{
    const int active = activePage();
    ZadnemPopupItem->setEnabled(true);
    for (int p = 0; p < PageCount; ++p)
        PopupItems[size_t(p)]->setEnabled(m_book.targetAllowed(active, p));
}

void TFrm_Protokoly::PopupItemClick(int target)
{
    const int page = activePage();
    if (!m_book.setTarget(page, target))
        return;
    m_book.Zmena(page);
    NactiVazby();
}

void TFrm_Protokoly::NactiVazby()
{
    VazbyTree->clear();
    QList<QTreeWidgetItem*> path; // the last item of each depth
    for (const QString& line : m_book.bindingTree()) {
        qsizetype depth = 0;
        while (depth < line.size() && line.at(depth) == u'\t')
            ++depth;
        path.resize(depth);
        auto* item = new QTreeWidgetItem(QStringList{line.mid(depth)});
        if (depth == 0)
            VazbyTree->addTopLevelItem(item);
        else
            path.back()->addChild(item);
        path.append(item);
    }
    VazbyTree->expandAll();
}
