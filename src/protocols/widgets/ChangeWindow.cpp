/*
 * Lets the user edit one field of a protocol page as HEX or ASCII text. Typing, mode changes and
 * template picks go into m_editor first, and syncEditor() then copies its state to the controls,
 * so the editor and not the line edits holds the current value. Applying a change hands the HEX
 * text to the book, has the page rebuilt and then stores the text in the page's file. open() has
 * to come first, as it sets the page and field that applying, picking and saving templates work
 * on. While a template is being named this window is disabled, and the hiding of the naming window
 * enables it again.
 */
#include "protocols/widgets/ChangeWindow.h"

#include "base/core/Dialogs.h"
#include "protocols/core/ProtocolBook.h"
#include "protocols/widgets/ToolWindows.h"

// Qt
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
// std
#include <tuple>

using namespace Proto;

namespace {

constexpr int kHexPicker = 0;
constexpr int kAscPicker = 1;

// Gives the place of a kind in PickerWin, PickerList, PickerOk and m_templates, which all have to
// keep the same order.
int pickerIndex(TemplateKind kind)
{
    return kind == TemplateKind::Hex ? kHexPicker : kAscPicker;
}

// A text of the same length (the HEX edit upper-cased) keeps the cursor where the user typed.
void setEditText(QLineEdit* edit, const QString& text)
{
    // Setting even an equal text would move the cursor to the end and clear the undo history, on
    // every keystroke.
    if (edit->text() == text)
        return;
    // Taken before setText(), which moves the cursor to the end. Typing "a" after the 1 of "12"
    // gives "1a2" with the cursor at 2; when that is replaced by "1A2", the length is the same and
    // the cursor goes back to 2.
    const int cursor = edit->cursorPosition();
    const bool sameLength = edit->text().size() == text.size();
    edit->setText(text);
    if (sameLength)
        edit->setCursorPosition(cursor);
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
    // Only Storno is connected here. The caller connects the returned OK button, whose work
    // differs from window to window.
    return ok;
}

} // namespace

ChangeWindow::ChangeWindow(ProtocolBook& book, QWidget* owner)
    : QWidget(owner, Qt::Tool), m_book(book)
{
    setObjectName(QStringLiteral("ZmenitObsahWin"));
    // The controls have to exist before syncEditor() writes to them, and the naming window before
    // the first hide event, since hideEvent() uses it without a check.
    createControls();
    createPicker(TemplateKind::Hex);
    createPicker(TemplateKind::Ascii);
    createNamingWindow();
    syncEditor();
}

// --- construction ---------------------------------------------------------------------------

void ChangeWindow::createControls()
{
    auto* grid = new QGridLayout(this);
    // Builds the controls of one mode. The name of the chosen template goes into the row below, so
    // each mode takes two grid rows: 0 and 1 for HEX, 2 and 3 for ASCII, with the buttons in row
    // 4.
    const auto modeRow = [this, grid](int row, const char* radioName, const QString& caption,
                                      const char* editName, const char* buttonName,
                                      const char* labelName, ChangeMode mode) {
        auto* radio = new QRadioButton(caption, this);
        radio->setObjectName(QLatin1String(radioName));
        // clicked and not toggled, because syncEditor() also checks the radio buttons and must not
        // come back here through RB_ModeClick().
        connect(radio, &QRadioButton::clicked, this, [this, mode] { RB_ModeClick(mode); });
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(editName));
        edit->setMinimumWidth(320);
        connect(edit, &QLineEdit::returnPressed, this, [this] { ApplyChange(true); });
        auto* button = new QToolButton(this);
        button->setObjectName(QLatin1String(buttonName));
        button->setText(QStringLiteral("..."));
        auto* label = new QLabel(this);
        label->setObjectName(QLatin1String(labelName));
        grid->addWidget(radio, row, 0);
        grid->addWidget(edit, row, 1);
        grid->addWidget(button, row, 2);
        auto* nameRow = new QHBoxLayout;
        nameRow->addWidget(new QLabel(QStringLiteral("Vybraná šablona:"), this));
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
    // textEdited is emitted only for changes by the user. With textChanged, the setText() calls
    // made by syncEditor() would be fed into the editor as if they had been typed.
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
        AddButton(buttons, this, "Butt_ZmenitAZavrit", QStringLiteral("Změnit a zavřít"));
    Butt_Zmenit = AddButton(buttons, this, "Butt_Zmenit", QStringLiteral("Změnit"));
    Butt_Storno = AddButton(buttons, this, "Butt_Storno", QStringLiteral("Storno"));
    buttons->addStretch(1);
    Butt_Ulozit = AddButton(buttons, this, "Butt_Ulozit", QStringLiteral("Uložit ..."));
    grid->addLayout(buttons, 4, 0, 1, 3);
    connect(Butt_ZmenitAZavrit, &QPushButton::clicked, this, [this] { ApplyChange(true); });
    connect(Butt_Zmenit, &QPushButton::clicked, this, [this] { ApplyChange(false); });
    connect(Butt_Storno, &QPushButton::clicked, this, &QWidget::hide);
    connect(Butt_Ulozit, &QPushButton::clicked, this, &ChangeWindow::Butt_UlozitClick);
}

void ChangeWindow::createPicker(TemplateKind kind)
{
    const int k = pickerIndex(kind);
    QWidget* window = NewToolWindow(
        parentWidget(), k == kHexPicker ? "TextToChngHexWin" : "TextToChngAscWin", QString(), this);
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
    // Activating a row, by double click or Enter depending on the platform, counts as OK.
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

void ChangeWindow::createNamingWindow()
{
    NazevNovePolozky_Win = NewToolWindow(parentWidget(), "NazevNovePolozky_Win",
                                         QStringLiteral("Uložení položky ..."), this);
    auto* layout = new QVBoxLayout(NazevNovePolozky_Win);
    layout->addWidget(
        new QLabel(QStringLiteral("Zadejte název nové položky:"), NazevNovePolozky_Win));
    NazevNovePolozky = new QComboBox(NazevNovePolozky_Win);
    NazevNovePolozky->setObjectName(QStringLiteral("NazevNovePolozky"));
    // Must come before lineEdit() is used below, which returns null for a combo box that is not
    // editable.
    NazevNovePolozky->setEditable(true);
    // Otherwise Return would add the typed name to the list, whether or not the template gets
    // stored.
    NazevNovePolozky->setInsertPolicy(QComboBox::NoInsert);
    NazevNovePolozky->setMinimumWidth(260);
    layout->addWidget(NazevNovePolozky);
    connect(addOkCancel(layout, NazevNovePolozky_Win), &QPushButton::clicked, this,
            &ChangeWindow::NazevOkClick);
    connect(NazevNovePolozky->lineEdit(), &QLineEdit::returnPressed, this,
            &ChangeWindow::NazevOkClick);
}

// --- showing and hiding ---------------------------------------------------------------------

void ChangeWindow::hideWithPickers()
{
    // The naming window needs no line of its own, because hideEvent() hides it along with this
    // window.
    hide();
    for (QWidget* picker : PickerWin)
        picker->hide();
}

// Every way of hiding this window ends here, so the naming window cannot stay behind without it.
// The Hide event of the naming window then enables this window again through eventFilter(), ready
// for the next open().
void ChangeWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    NazevNovePolozky_Win->hide();
}

// Reacting to the Hide event covers OK, Storno and closing by the title bar alike. The else branch
// takes any other watched object for a picker, so an object of another kind needs its own test
// before it is watched here.
bool ChangeWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Hide) {
        if (watched == NazevNovePolozky_Win)
            setEnabled(true);
        else // a picker
            NazevNovePolozky_Win->hide();
    }
    return QWidget::eventFilter(watched, event);
}

// --- editing and applying -------------------------------------------------------------------

void ChangeWindow::open(int page, int field)
{
    // While this is set, RB_ModeClick() still passes the mode to the editor but leaves the focus
    // and the pickers alone.
    m_settingUp = true;
    // The field must be a valid row of the page, as operator[] checks the index only in debug
    // builds. ListDblClick() passes only editable rows.
    const FrameField& f = m_book.fields(page)[field];
    m_page = page;
    m_field = field;
    setWindowTitle(QStringLiteral("Změnit obsah pro: ") + f.description);
    m_editor.open(f.hex, f.templateTag);
    syncEditor();
    ShowToolWindow(this);
    modeEdit()->setFocus();
    const QString caption = Page(page).caption + QStringLiteral(", ") + f.description;
    // fillPicker() reads with m_page and m_field, so it has to follow their assignment above.
    // ShowPicker() does not read the file itself: the lists are refreshed here and, for one kind,
    // after a template has been saved.
    for (const TemplateKind kind : {TemplateKind::Hex, TemplateKind::Ascii}) {
        fillPicker(kind);
        PickerWin[size_t(pickerIndex(kind))]->setWindowTitle(
            caption +
            (kind == TemplateKind::Hex ? QStringLiteral(", HEX") : QStringLiteral(", ASCII")));
    }
    m_settingUp = false;
}

QLineEdit* ChangeWindow::modeEdit() const
{
    return m_editor.mode() == ChangeMode::Hex ? TextToChngHex : TextToChngAsc;
}

// Has to follow every change to m_editor. Both texts are shown, but only the edit and the template
// button of the current mode can be used.
void ChangeWindow::syncEditor()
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

// Called by the radio buttons and also by the protocol window after a build, when this window may
// be hidden. The mode is therefore taken over in any case, while the focus and the pickers are
// touched only when the window is visible and not being set up.
void ChangeWindow::RB_ModeClick(ChangeMode mode)
{
    m_editor.setMode(mode);
    syncEditor();
    if (!isVisible() || m_settingUp)
        return;
    // The picker of the mode that was left goes away, since the button that opens it has just been
    // disabled.
    PickerWin[size_t(mode == ChangeMode::Hex ? kAscPicker : kHexPicker)]->hide();
    modeEdit()->setFocus();
}

void ChangeWindow::ApplyChange(bool close)
{
    // Checked in ASCII mode too, because the HEX text is what gets applied. On a refusal the book
    // and the file stay as they were and the window stays open.
    if (!m_editor.hexValid()) {
        QLineEdit* focused = modeEdit();
        MessageDialog(QStringLiteral("Chybný formát HEX !!"), MsgKind::Error, mbOk);
        focused->setFocus();
        return;
    }
    // Kept as a copy, since the rebuild below can lead back into RB_ModeClick() and change the
    // editor's mode before the text is stored.
    const QString hex = m_editor.hexText();
    m_book.setField(m_page, m_field, hex, m_editor.templateTag());
    // Rebuilt before storing, so the window stays in step when the file cannot be written.
    m_book.Zmena(m_page);
    // When this throws IoError, the hide below is skipped: the window stays open, with the change
    // already in the book but not in the file.
    SaveFieldContent(Page(m_page), m_field, hex);
    if (close)
        hide();
}

// --- template pickers and the naming window -------------------------------------------------

void ChangeWindow::fillPicker(TemplateKind kind)
{
    // Row i of the list shows entry i of m_templates, and PickerOkClick() relies on that to find
    // the picked template. Sorting or filtering the list alone would make it pick the wrong one.
    const int k = pickerIndex(kind);
    m_templates[size_t(k)] = ReadTemplates(Page(m_page), m_field, kind);
    QTreeWidget* list = PickerList[size_t(k)];
    list->clear();
    for (const FrameTemplate& t : m_templates[size_t(k)])
        list->addTopLevelItem(new QTreeWidgetItem(QStringList{t.name, t.content}));
    PickerOk[size_t(k)]->setEnabled(list->topLevelItemCount() > 0);
}

void ChangeWindow::ShowPicker(TemplateKind kind)
{
    const int k = pickerIndex(kind);
    QTreeWidget* list = PickerList[size_t(k)];
    const QList<FrameTemplate>& templates = m_templates[size_t(k)];
    const QString text = kind == TemplateKind::Hex ? TextToChngHex->text() : TextToChngAsc->text();
    const int row = PickerRow(templates, text);
    if (row >= 0) {
        // PickerRow() may give a row whose content differs from the text; the list is then
        // scrolled to the top before that row becomes current. A negative row leaves the selection
        // as it is.
        if (templates[row].content != text)
            list->scrollToTop();
        list->setCurrentItem(list->topLevelItem(row));
    }
    ShowToolWindow(PickerWin[size_t(k)]);
    list->setFocus();
}

void ChangeWindow::PickerOkClick(TemplateKind kind)
{
    const int k = pickerIndex(kind);
    // Without a current item this gives -1, and the picker stays open.
    const int row =
        PickerList[size_t(k)]->indexOfTopLevelItem(PickerList[size_t(k)]->currentItem());
    if (row < 0)
        return;
    m_editor.pick(kind, m_templates[size_t(k)].at(row));
    syncEditor();
    PickerWin[size_t(k)]->hide();
    (kind == TemplateKind::Hex ? TextToChngHex : TextToChngAsc)->setFocus();
}

void ChangeWindow::Butt_UlozitClick()
{
    NazevNovePolozky->clear();
    NazevNovePolozky->addItems(ReadTemplateNames(Page(m_page), m_field));
    // Adding items to an empty combo box makes the first one current, so its name is cleared to
    // let the user start from nothing.
    NazevNovePolozky->setEditText(QString());
    ShowToolWindow(NazevNovePolozky_Win);
    NazevNovePolozky->setFocus();
    // Keeps the text from being edited while its template is being named. eventFilter() lifts this
    // when the naming window hides.
    setEnabled(false);
}

void ChangeWindow::NazevOkClick()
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
    // When this throws IoError, the naming window stays open with the typed name and this window
    // stays disabled, so the user can try again or cancel.
    SaveTemplate(Page(m_page), m_field, kind, name, content);
    fillPicker(kind);
    // Comes before activateWindow(), because its Hide event is what enables this window again, and
    // a disabled window cannot take the input.
    NazevNovePolozky_Win->hide();
    activateWindow();
}
