/*
 * Shows one tab with a field list for each protocol, the resulting frame as HEX and ASCII, and the
 * buttons that send or copy it. The data lives in m_book: user actions change it or ask it to
 * rebuild a page with Zmena(), and its signals bring the lists, the target links and the result
 * boxes up to date. Fields are edited in ZmenitObsahWin, while bindings are chosen from a popup
 * menu and listed as a tree in a window of their own. The main areas are placed by hand in
 * layOut(), which has to run after every change of size or of the result check box.
 */
#include "protocols/widgets/TFrm_Protokoly.h"

#include "base/core/Conversions.h"
#include "protocols/core/ChangeEditor.h"
#include "protocols/core/ProtocolSendTarget.h"
#include "protocols/widgets/ChangeWindow.h"
#include "protocols/widgets/ControlTextDelegate.h"
#include "protocols/widgets/ToolWindows.h"

// Qt
#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
// std
#include <algorithm>

using namespace Proto;

namespace {

// Sizes in pixels. The smallest window is 556 wide and 215 + 108 + 34 = 357 high; layOut() and
// CB_ZobrazitVysledekClick() calculate with the same values.
constexpr int kWidth = 556;
constexpr int kPagesHeight = 215;
constexpr int kResultHeight = 108; // the two result boxes with their captions
constexpr int kButtonsHeight = 34;
const QString kNone = QStringLiteral("Žádném");

// The target "#" leads nowhere: it only makes QLabel emit linkActivated. The text is escaped
// because it becomes part of rich text.
QString linkText(const QString& text)
{
    return QStringLiteral("<a href=\"#\" style=\"color: navy;\">%1</a>").arg(text.toHtmlEscaped());
}

// Control characters as their pictures; the field lists and the ASCII result show text this way.
QString displayText(const QString& ascii)
{
    return AsciiEditText(Conv::TextToBytes(ascii));
}

} // namespace

// CustomizeWindowHint drops the default title bar, so the wanted parts are named one by one; a
// maximise button is not among them.
TFrm_Protokoly::TFrm_Protokoly(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Frm_Protokoly"));
    setWindowTitle(QStringLiteral("Protokoly"));

    createResultArea();
    createPages();
    ZmenitObsahWin = new ChangeWindow(m_book, this);
    createBindingsWindow();
    createPopup();

    connect(&m_book, &ProtocolBook::fieldsChanged, this, &TFrm_Protokoly::refreshList);
    connect(&m_book, &ProtocolBook::targetChanged, this, &TFrm_Protokoly::refreshTarget);
    connect(&m_book, &ProtocolBook::resultChanged, this, &TFrm_Protokoly::refreshResult);
    connect(&m_book, &ProtocolBook::built, this, &TFrm_Protokoly::setModeAfterBuild);
    // The signals tell only of later changes, so every list and target link is filled once here.
    // refreshList() also creates the table items.
    for (int p = 0; p < PageCount; ++p) {
        refreshList(p);
        refreshTarget(p);
    }
    NactiVazby();

    // The size as designed is the smallest; a larger window gives the field lists the room.
    setMinimumSize(kWidth, kPagesHeight + kResultHeight + kButtonsHeight);
    resize(minimumSize());
    MoveToScreenCentre(this);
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
        // Needs no parent here, since addTab() hands the sheet over to the tab widget.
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
        // The contents columns share what the description leaves (222 each at the smallest).
        list->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
        list->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // A view does not take ownership of its delegate, so the list is made its parent.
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
        // The page number is captured by value, so each list reports its own page.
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
        // Tremo2, Tremo3, KVT01 and Satel have a counter field and get the box. AutoInc is not
        // assigned here for the other pages.
        if (info.hasAutoInc()) {
            auto* box = new QCheckBox(QStringLiteral("Auto Inc"), sheet);
            box->setObjectName(info.name + QStringLiteral("_AutoInc"));
            // Set before the connection is made, so the book's own value is not written back to
            // it.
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
    // Connected only after the tabs are in. The first addTab() already changes the current index,
    // and PageControlChange() uses ZmenitObsahWin, which the constructor creates later.
    connect(PageControl, &QTabWidget::currentChanged, this, &TFrm_Protokoly::PageControlChange);

    // Over the lower right of every page.
    auto* corner = new QWidget(this);
    auto* cornerLayout = new QHBoxLayout(corner);
    cornerLayout->setContentsMargins(0, 0, 0, 0);
    cornerLayout->setSpacing(12);
    LAB_Vazby = new QLabel(linkText(QStringLiteral("Vazby protokolů ...")), corner);
    LAB_Vazby->setObjectName(QStringLiteral("LAB_Vazby"));
    LAB_Vazby->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    // VazbyWin does not exist yet at this point. The lambda reads the member when the link is
    // clicked, by which time the constructor has set it.
    connect(LAB_Vazby, &QLabel::linkActivated, this, [this] { ShowToolWindow(VazbyWin); });
    CB_ZobrazitVysledek = new QCheckBox(QStringLiteral("Zobrazit výsledek"), corner);
    CB_ZobrazitVysledek->setObjectName(QStringLiteral("CB_ZobrazitVysledek"));
    CB_ZobrazitVysledek->setToolTip(
        QStringLiteral("Určuje, zda se má ve spodní části okna zobrazit výsledek."));
    CB_ZobrazitVysledek->setChecked(true);
    connect(CB_ZobrazitVysledek, &QCheckBox::clicked, this,
            &TFrm_Protokoly::CB_ZobrazitVysledekClick);
    cornerLayout->addWidget(LAB_Vazby);
    cornerLayout->addWidget(CB_ZobrazitVysledek);
    // No layout manages this widget, so it is given its size here, and layOut() uses that size to
    // place it.
    corner->adjustSize();
    m_corner = corner;
}

void TFrm_Protokoly::createResultArea()
{
    Panel_Vysledek = new QWidget(this);
    Panel_Vysledek->setObjectName(QStringLiteral("Panel_Vysledek"));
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
        // Room for two lines of text and 8 pixels more; a longer frame is scrolled.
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
    Butt_Odeslat = AddButton(buttons, Panel_Vysledek, "Butt_Odeslat", QStringLiteral("&Odeslat"));
    Butt_Zkopirovat = AddButton(buttons, Panel_Vysledek, "Butt_Zkopirovat",
                                QStringLiteral("Zkopírovat do &hlavního okna"));
    buttons->addStretch(1);
    Butt_Zavrit = AddButton(buttons, Panel_Vysledek, "Butt_Zavrit", QStringLiteral("Zavřít"));
    layout->addLayout(buttons);
    connect(Butt_Odeslat, &QPushButton::clicked, this, &TFrm_Protokoly::Butt_OdeslatClick);
    connect(Butt_Zkopirovat, &QPushButton::clicked, this, &TFrm_Protokoly::Butt_ZkopirovatClick);
    connect(Butt_Zavrit, &QPushButton::clicked, this, &QWidget::hide);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::hide);

    // The notice lies over whatever is right under the pages.
    Panel_NelzeEditovat = new QLabel(QStringLiteral("Tuto položku nelze editovat !!"), this);
    Panel_NelzeEditovat->setObjectName(QStringLiteral("Panel_NelzeEditovat"));
    Panel_NelzeEditovat->setAlignment(Qt::AlignCenter);
    Panel_NelzeEditovat->setWordWrap(true);
    Panel_NelzeEditovat->setAutoFillBackground(true);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(15);
    font.setBold(true);
    Panel_NelzeEditovat->setFont(font);
    Panel_NelzeEditovat->setStyleSheet(QStringLiteral("color: red;"));
    Panel_NelzeEditovat->hide();
    // Lets eventFilter() see clicks on the notice.
    Panel_NelzeEditovat->installEventFilter(this);
    NelzeEditovatTimer = new QTimer(this);
    NelzeEditovatTimer->setObjectName(QStringLiteral("NelzeEditovatTimer"));
    NelzeEditovatTimer->setInterval(1000);
    connect(NelzeEditovatTimer, &QTimer::timeout, this, &TFrm_Protokoly::NoticeTimerTimer);
}

void TFrm_Protokoly::createBindingsWindow()
{
    VazbyWin = NewToolWindow(this, "VazbyWin", QStringLiteral("Vazby protokolů"), this);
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
    // A minimised window is not hidden in this sense, so the second test catches it: the first
    // call brings it back to the front, and only a further call hides it.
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
        // The signal is blocked and the handler called directly, so that it runs exactly once per
        // step. Relying on currentChanged would miss the first step, where page 0 is already
        // current. The list names every page by number, so a page added to PageIndex has to be
        // added here as well.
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
    // Qt does not hide children that are windows of their own, so the tool windows have to be
    // hidden one by one.
    ZmenitObsahWin->hideWithPickers();
    VazbyWin->hide();
    Q_EMIT shownChanged(false);
}

// A click on the notice starts its timer afresh, which keeps it up for another full second. Hiding
// the bindings window takes the naming window along, and that in turn enables the change window
// again.
bool TFrm_Protokoly::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Panel_NelzeEditovat && event->type() == QEvent::MouseButtonPress) {
        Panel_NelzeEditovat->show();
        NelzeEditovatTimer->start();
    } else if (watched == VazbyWin && event->type() == QEvent::Hide) {
        ZmenitObsahWin->NazevNovePolozky_Win->hide();
    }
    return QWidget::eventFilter(watched, event);
}

// Works out both buttons from the two stored conditions: sending needs no pause and an empty
// m_sendBlocked, copying needs only no pause. While paused, clearing the block therefore does not
// enable sending.
void TFrm_Protokoly::setPaused(bool paused)
{
    m_paused = paused;
    Butt_Odeslat->setEnabled(!paused && m_sendBlocked.isEmpty());
    Butt_Zkopirovat->setEnabled(!paused);
}

void TFrm_Protokoly::setSendBlocked(const QString& hint)
{
    // Stored before setPaused() is called with the unchanged pause state, which makes it work out
    // the buttons again from the new hint.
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
    // The change window still belongs to a field of the page that was left, so it closes together
    // with its pickers before the new page is built.
    ZmenitObsahWin->hideWithPickers();
    m_book.Zmena(activePage());
}

void TFrm_Protokoly::refreshList(int page)
{
    QTableWidget* list = Lists[size_t(page)];
    const QList<FrameField>& fields = m_book.fields(page);
    for (int row = 0; row < int(fields.size()); ++row) {
        // The tag starts with "Hex: " or "Asc: ", five characters that mid(5) cuts off below:
        // "Hex: Start" gives the tip "Start", and an empty tag gives no tip. The TremoServisni
        // page shows no tips at all.
        const FrameField& f = fields[row];
        const QString texts[3] = {f.description, f.hex, displayText(f.ascii)};
        // The tip names the template the content came from.
        const QString tip = page == TremoServisni ? QString() : f.templateTag.mid(5);
        for (int column = 0; column < 3; ++column) {
            QTableWidgetItem* item = list->item(row, column);
            // Items are created on the first refresh and reused later, when only their text and
            // tip change.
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
    // displayText() turns control characters into their pictures, and ControlTextHtml() turns
    // those into grey hex values, so the result looks the same as the ASCII column of the lists.
    VysledekASC->setHtml(ControlTextHtml(displayText(m_book.result().ascii)));
}

// TremoKorva is edited as ASCII, every other page as HEX. The change window takes the mode over
// even while it is hidden.
void TFrm_Protokoly::setModeAfterBuild(int page)
{
    ZmenitObsahWin->RB_ModeClick(page == TremoKorva ? ChangeMode::Ascii : ChangeMode::Hex);
}

void TFrm_Protokoly::ListDblClick(int page)
{
    const int row = Lists[size_t(page)]->currentRow();
    // currentRow() is -1 when no cell is current.
    if (row < 0)
        return;
    // List rows and field numbers are the same. In Conel, rows 1 and 4 open the change window,
    // while row 5, the CRC, brings up the notice.
    if (!Page(page).isEditable(row)) {
        Panel_NelzeEditovat->setText(QStringLiteral("Položku: \"%1\" nelze editovat !!")
                                         .arg(m_book.fields(page)[row].description));
        Panel_NelzeEditovat->show();
        Panel_NelzeEditovat->raise();
        // Starting a running timer begins its interval again, so a second refused row gets its
        // full second too.
        NelzeEditovatTimer->start();
        return;
    }
    // Takes away a notice left from a row refused just before, without waiting for its timer.
    NoticeTimerTimer();
    ZmenitObsahWin->open(page, row);
}

void TFrm_Protokoly::NoticeTimerTimer()
{
    Panel_NelzeEditovat->hide();
    // The timer repeats by default and would go on firing every second.
    NelzeEditovatTimer->stop();
}

void TFrm_Protokoly::CB_ZobrazitVysledekClick()
{
    // The window grows or shrinks by the result area; the pages keep their height.
    const bool shown = CB_ZobrazitVysledek->isChecked();
    const int height = this->height() + (shown ? kResultHeight : -kResultHeight);
    // The minimum has to change before resize(), or the window could not shrink below the old one.
    // From the smallest size, unchecking gives 357 - 108 = 249, which is exactly the new minimum
    // of 215 + 34.
    setMinimumSize(kWidth, kPagesHeight + kButtonsHeight + (shown ? kResultHeight : 0));
    resize(width(), height);
    // Called directly as well, because resize() sends no event when the size stays the same, yet
    // the areas still have to move.
    layOut();
}

void TFrm_Protokoly::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOut();
}

void TFrm_Protokoly::layOut()
{
    const bool shown = CB_ZobrazitVysledek->isChecked();
    // The pages get what the fixed areas leave: 357 - 34 - 108 = 215 at the smallest size with the
    // result shown. A taller window gives all its extra height to the pages.
    const int pages = height() - kButtonsHeight - (shown ? kResultHeight : 0);
    PageControl->setGeometry(0, 0, width(), pages);
    // Unchecked, the result area slides under the pages so that only its buttons stay visible.
    Panel_Vysledek->setGeometry(0, shown ? pages : pages - kResultHeight, width(),
                                kResultHeight + kButtonsHeight);
    Panel_NelzeEditovat->setGeometry(0, pages, width(), shown ? kResultHeight : kButtonsHeight);
    m_corner->move(width() - m_corner->width() - 8, pages - m_corner->height() - 4);
    // The order of these calls decides what covers what. With the result unchecked and a height of
    // 249, the panel starts at 215 - 108 = 107 and the pages must hide its upper 108 pixels,
    // leaving the buttons from 215 down. The corner controls then lie over the pages, and the
    // notice over everything.
    PageControl->raise();
    m_corner->raise();
    Panel_NelzeEditovat->raise();
    // The width allowed for the description column depends on the window's width, so it is worked
    // out again each time.
    for (QTableWidget* list : Lists)
        fitColumns(list);
}

void TFrm_Protokoly::fitColumns(QTableWidget* list) const
{
    int longest = 0;
    for (int r = 0; r < list->rowCount(); ++r) {
        // Cells have no item until refreshList() has run for the page.
        if (const QTableWidgetItem* item = list->item(r, 0))
            longest = std::max(longest, list->fontMetrics().horizontalAdvance(item->text()) + 12);
    }
    // The column may grow from 100 only by what the window has gained over its smallest width. At
    // a width of 656 the limit is 200, so a description needing 250 gets 200 and one needing 120
    // gets 120. max() keeps the upper bound from falling below the lower one, which std::clamp
    // does not allow.
    list->setColumnWidth(0, std::clamp(longest, 100, 100 + std::max(0, width() - kWidth)));
}

// --- sending and copying --------------------------------------------------------------------

void TFrm_Protokoly::Butt_OdeslatClick()
{
    if (m_target)
        m_target->sendHex(m_book.result().hex);
    // Comes after the send, so that the frame goes out as it was shown. The target reports no
    // outcome, so the chain advances after every click; copying leaves it alone.
    m_book.advanceChain(activePage());
}

void TFrm_Protokoly::Butt_ZkopirovatClick()
{
    // Until setSendTarget() has supplied a target, the click does nothing.
    if (m_target)
        m_target->copyToComposer(m_book.result().hex);
}

// --- bindings -------------------------------------------------------------------------------

void TFrm_Protokoly::LabToClick(int page)
{
    // The page is used only to place the menu under its label. The menu handlers ask activePage()
    // instead, which gives the same page, as only a label on the visible tab can be clicked.
    QLabel* label = LabTo[size_t(page)];
    // popup() returns at once; the choice arrives later in PopupItemClick().
    LabToPopup->popup(label->mapToGlobal(QPoint(0, label->height())));
}

void TFrm_Protokoly::LabToPopupShow()
{
    const int active = activePage();
    ZadnemPopupItem->setEnabled(true);
    // Worked out on each opening, because one menu serves all pages and the allowed targets depend
    // on the active one.
    for (int p = 0; p < PageCount; ++p)
        PopupItems[size_t(p)]->setEnabled(m_book.targetAllowed(active, p));
}

void TFrm_Protokoly::PopupItemClick(int target)
{
    const int page = activePage();
    // Only when the book returns true are the page rebuilt and the tree read again. The link under
    // the list is not set here, as refreshTarget() does that on the book's targetChanged signal.
    if (!m_book.setTarget(page, target))
        return;
    m_book.Zmena(page);
    NactiVazby();
}

// Turns the book's lines into a tree, taking the number of leading tabs as the depth. For the
// lines A, tab B, tab tab C, tab D, the path is cut to [A] when D arrives, so D becomes a child of
// A beside B.
void TFrm_Protokoly::NactiVazby()
{
    VazbyTree->clear();
    QList<QTreeWidgetItem*> path; // the last item of each depth
    for (const QString& line : m_book.bindingTree()) {
        qsizetype depth = 0;
        while (depth < line.size() && line.at(depth) == u'\t')
            ++depth;
        // Cuts the path back to the ancestors of this line, so that back() is its parent. A line
        // may be at most one level deeper than the one before it: a larger step would fill the
        // path with null pointers, and back() would be one of them.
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
