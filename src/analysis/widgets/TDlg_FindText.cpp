/*
 * Runs the two searches of the dialog, for text and for the frames of a station pair, and colours
 * such frames. The text page keeps a hex and a character field in step, with the checked radio
 * button deciding which one leads; the pair page turns its three lists into m_pattern. search()
 * takes its query from the current page, runs it inside whileBusy() and announces a hit through
 * hitShown. The found highlight lives in the shared analysis state, so it is cleared before each
 * run and the views are recoloured around it. pageChanged() brings the pattern and the buttons up
 * to date at each showing and at each page change by the user.
 */
#include "analysis/widgets/TDlg_FindText.h"

#include "analysis/core/AnalysisState.h"
#include "analysis/core/SearchCommand.h"
#include "base/core/AppDir.h"
#include "base/core/Colours.h"
#include "base/core/Conversions.h"
#include "base/core/Dialogs.h"
#include "base/core/IniFile.h"
#include "base/core/ProgramOptions.h"
#include "capture/core/CaptureWindow.h"

// Qt
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>
// std
#include <memory>
#include <tuple>

namespace {

const QString kRadioButtons = QStringLiteral("RadioButtons");
const QString kNone = QStringLiteral("Není");
// The longest the window goes without painting during a search.
constexpr int kPaintIntervalMs = 50;

// Hands the widget back with its own type, so that a member can be created, named and assigned in
// one expression.
template <typename T> T* named(T* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Finds the palette index of the font or brush colour set for a highlight. A colour outside the
// palette falls back to the highlight's default colour, and to index 0 if that is not in the
// palette either.
quint8 paletteIndex(Highlight h, bool font)
{
    const ColourPair pair = ProgramOptions::Current().pair(h);
    const ColourPair defaults = Describe(h).defaults;
    const auto index = ColourPalette::IndexOf(font ? pair.font : pair.brush);
    return quint8(
        index ? *index : ColourPalette::IndexOf(font ? defaults.font : defaults.brush).value_or(0));
}

} // namespace

TDlg_FindText::TDlg_FindText(QWidget& parent, CaptureWindow& window, AnalysisState& state,
                             const CaptureViews& views)
    : QDialog(&parent), m_window(window), m_state(state), m_views(views)
{
    setObjectName(QStringLiteral("Dlg_FindText"));
    setWindowTitle(QStringLiteral("Hledání ..."));
    setModal(false);
    auto* column = new QVBoxLayout(this);
    PageControl = named(new QTabWidget(this), "PageControl");
    auto* textPage = new QWidget(PageControl);
    buildTextPage(textPage);
    PageControl->addTab(textPage, QStringLiteral("Hledat text"));
    auto* pairPage = new QWidget(PageControl);
    buildAddrPairPage(pairPage);
    PageControl->addTab(pairPage, QStringLiteral("Hledat odesílatele / příjemce"));
    column->addWidget(PageControl);

    LAB_MomentHledam =
        named(new QLabel(QStringLiteral("Moment, hledám ..."), this), "LAB_MomentHledam");
    QFont bold = LAB_MomentHledam->font();
    bold.setBold(true);
    LAB_MomentHledam->setFont(bold);
    LAB_MomentHledam->setAlignment(Qt::AlignCenter);
    LAB_MomentHledam->setVisible(false);
    // Keeps its room so that the dialog does not change its size while searching.
    QSizePolicy keep = LAB_MomentHledam->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    LAB_MomentHledam->setSizePolicy(keep);
    column->addWidget(LAB_MomentHledam);

    auto* buttons = new QHBoxLayout;
    Butt_Hledej = named(new QPushButton(QStringLiteral("Hledej"), this), "Butt_Hledej");
    Butt_HledejDalsi =
        named(new QPushButton(QStringLiteral("Hledej další (F3)"), this), "Butt_HledejDalsi");
    CorelButton11 = named(new QPushButton(QStringLiteral("Zavřít"), this), "CorelButton11");
    for (QPushButton* b : {Butt_Hledej, Butt_HledejDalsi, CorelButton11}) {
        // An auto-default button would also be clicked by Enter in a text field, on top of the
        // returnPressed handling in buildTextPage().
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    column->addLayout(buttons);
    // Both fields are still empty here, so there is nothing to search for.
    setSearchEnabled(false);

    connect(Butt_Hledej, &QPushButton::clicked, this, [this] { search(false); });
    connect(Butt_HledejDalsi, &QPushButton::clicked, this, [this] { search(true); });
    connect(CorelButton11, &QPushButton::clicked, this, &TDlg_FindText::reject);
    // Connected only after the tabs are added, because adding the first tab already emits
    // currentChanged. m_codePage mutes the handling during selectPage().
    connect(PageControl, &QTabWidget::currentChanged, this, [this] {
        if (!m_codePage)
            pageChanged();
    });

    // The radio buttons' stored state, with their handling run once.
    const IniFile& ini = App::ProgramSettings();
    // HEX is chosen only when the settings hold false for ASCII and true for HEX. Missing values,
    // both true or both false all give ASCII.
    const bool ascii = ini.readBool(kRadioButtons, QStringLiteral("RB_FndAscii"), true);
    const bool hex = ini.readBool(kRadioButtons, QStringLiteral("RB_FndHex"), false);
    (hex && !ascii ? RB_FndHex : RB_FndAscii)->setChecked(true);
    // setChecked() does not emit clicked, so the handler is called directly. It reaches
    // setSearchEnabled(), so the search buttons must exist by now.
    radioClicked();

    // The items are added in table order with none left out, since protocolSelected() and
    // patternFor() use the list position as the index into m_protocols.
    m_protocols = Analysis::LoadProtocolTable(App::AppDir() + QStringLiteral("AddrPair.def"));
    for (const ProtocolDefinition& p : m_protocols)
        FndAddrPair_Protocol->addItem(p.name);
    FndAddrPair_Direction->setCurrentIndex(0);
    // activated is emitted only for a choice by the user, so the first filling of the pair list
    // and the first pattern are started here.
    protocolSelected();
}

// Builds the text page and couples its two fields. Each change handler returns at once unless its
// own radio button is checked, so writing into the other field does not bounce back.
void TDlg_FindText::buildTextPage(QWidget* page)
{
    auto* grid = new QGridLayout(page);
    RB_FndHex = named(new QRadioButton(QStringLiteral("HEX:"), page), "RB_FndHex");
    RB_FndAscii = named(new QRadioButton(QStringLiteral("ASCII:"), page), "RB_FndAscii");
    TextToFndHex = named(new QLineEdit(page), "TextToFndHex");
    TextToFndAsc = named(new QLineEdit(page), "TextToFndAsc");
    // One more than a pattern may have, so that a longer one is refused, not cut.
    for (QLineEdit* edit : {TextToFndHex, TextToFndAsc})
        edit->setMaxLength(int(Analysis::kMaxPatternText + 1));
    CB_FndCaseSen = named(new QCheckBox(QStringLiteral("Rozlišovat velké a malé znaky"), page),
                          "CB_FndCaseSen");
    grid->addWidget(RB_FndHex, 0, 0);
    grid->addWidget(TextToFndHex, 0, 1);
    grid->addWidget(RB_FndAscii, 1, 0);
    grid->addWidget(TextToFndAsc, 1, 1);
    grid->addWidget(CB_FndCaseSen, 2, 1);
    grid->setRowStretch(3, 1);
    grid->setColumnMinimumWidth(1, 260);

    connect(RB_FndHex, &QRadioButton::clicked, this, &TDlg_FindText::radioClicked);
    connect(RB_FndAscii, &QRadioButton::clicked, this, &TDlg_FindText::radioClicked);
    // Lower-case input is replaced by its upper-case form. That setText() emits textChanged again,
    // and the nested call does the real work, so the outer one returns after putting back the
    // cursor, which setText() moves to the end.
    connect(TextToFndHex, &QLineEdit::textChanged, this, [this](const QString& text) {
        const QString upper = text.toUpper();
        if (upper != text) {
            const int at = TextToFndHex->cursorPosition();
            TextToFndHex->setText(upper); // runs the coupling again
            TextToFndHex->setCursorPosition(at);
            return;
        }
        hexTextChanged();
    });
    connect(TextToFndAsc, &QLineEdit::textChanged, this, &TDlg_FindText::charTextChanged);
    for (QLineEdit* edit : {TextToFndHex, TextToFndAsc})
        connect(edit, &QLineEdit::returnPressed, this, [this] {
            // Enter starts a search from the "Hledej" button's side, never the next one, and
            // respects the button's disabled state while the field is empty.
            if (Butt_Hledej->isEnabled())
                search(false);
        });
}

void TDlg_FindText::buildAddrPairPage(QWidget* page)
{
    auto* column = new QVBoxLayout(page);
    auto* form = new QFormLayout;
    FndAddrPair_Protocol = named(new QComboBox(page), "FndAddrPair_Protocol");
    FndAddrPair_Direction = named(new QComboBox(page), "FndAddrPair_Direction");
    // The order matters: recomputePattern() and colourFrames() read index 1 as the reversed
    // direction.
    FndAddrPair_Direction->addItems(
        {QStringLiteral("Odesíl.,příjem.:"), QStringLiteral("Příjem.,Odesíl.:")});
    FndAddrPair_AddrPair = named(new QComboBox(page), "FndAddrPair_AddrPair");
    // The lists are as wide as a sensible name, not as their longest item.
    for (QComboBox* box : {FndAddrPair_Protocol, FndAddrPair_AddrPair}) {
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(24);
    }
    form->addRow(QStringLiteral("Protokol:"), FndAddrPair_Protocol);
    // The direction list stands in the place of the row's caption, so it reads as the label of the
    // pair list.
    form->addRow(FndAddrPair_Direction, FndAddrPair_AddrPair);
    column->addLayout(form);
    FndAddrPair_Pattern = named(new QLabel(page), "FndAddrPair_Pattern");
    // The label is in no layout and stays hidden; recomputePattern() only mirrors m_pattern into
    // it.
    FndAddrPair_Pattern->setVisible(false);

    // The captions once, the times of found frames under "Nalezený:" and of clicked coloured
    // frames under "Obarvený:".
    auto* times = new QGridLayout;
    times->addWidget(new QLabel(QStringLiteral("Nalezený:"), page), 0, 1);
    times->addWidget(new QLabel(QStringLiteral("Obarvený:"), page), 0, 2);
    const QString captions[] = {QStringLiteral("Čas předchozího:"),
                                QStringLiteral("Čas vybraného:"),
                                QStringLiteral("Rozdíl mezi časy:")};
    const char* suffixes[] = {"PrevTime", "CurrTime", "DiffTime"};
    // Addresses of the label members, so that the loop can create and store them. With i = 0 it
    // makes FndAddrPair_PrevTime in row 1, column 1 and FndAddrPairColor_PrevTime in row 1, column
    // 2, each named by its prefix and suffix.
    QLabel** found[] = {&FndAddrPair_PrevTime, &FndAddrPair_CurrTime, &FndAddrPair_DiffTime};
    QLabel** coloured[] = {&FndAddrPairColor_PrevTime, &FndAddrPairColor_CurrTime,
                           &FndAddrPairColor_DiffTime};
    // Room for a full time from the start, so that the columns do not jump when the first time
    // replaces "Není".
    const int timeWidth = fontMetrics().horizontalAdvance(QStringLiteral("00:00:00.000")) + 8;
    for (int i = 0; i < 3; ++i) {
        times->addWidget(new QLabel(captions[i], page), i + 1, 0);
        for (auto [label, prefix, col] : {std::tuple{found[i], "FndAddrPair_", 1},
                                          std::tuple{coloured[i], "FndAddrPairColor_", 2}}) {
            *label = new QLabel(kNone, page);
            (*label)->setObjectName(QLatin1String(prefix) + QLatin1String(suffixes[i]));
            (*label)->setMinimumWidth(timeWidth);
            times->addWidget(*label, i + 1, col);
        }
    }
    times->setColumnStretch(3, 1);
    column->addLayout(times);
    FndAddrPair_ColorIt =
        named(new QPushButton(QStringLiteral("Obarvit"), page), "FndAddrPair_ColorIt");
    FndAddrPair_ColorIt->setToolTip(QStringLiteral("Předdefinované protokoly"));
    FndAddrPair_ColorIt->setAutoDefault(false);
    column->addWidget(FndAddrPair_ColorIt, 0, Qt::AlignRight);
    column->addStretch(1);

    // activated and not currentIndexChanged, so that clearing and refilling the lists in code does
    // not run these handlers.
    connect(FndAddrPair_Protocol, &QComboBox::activated, this, &TDlg_FindText::protocolSelected);
    connect(FndAddrPair_Direction, &QComboBox::activated, this, &TDlg_FindText::recomputePattern);
    connect(FndAddrPair_AddrPair, &QComboBox::activated, this, &TDlg_FindText::recomputePattern);
    connect(FndAddrPair_ColorIt, &QPushButton::clicked, this, &TDlg_FindText::colourFrames);
}

// The flag keeps currentChanged from running pageChanged(). A hidden dialog catches up in
// showEvent().
void TDlg_FindText::selectPage(Page page)
{
    m_codePage = true;
    PageControl->setCurrentIndex(page);
    m_codePage = false;
}

// Makes the chosen field the leading one: it alone can be edited, and the choice is stored at
// once.
void TDlg_FindText::radioClicked()
{
    const bool ascii = RB_FndAscii->isChecked();
    CB_FndCaseSen->setEnabled(ascii);
    TextToFndAsc->setEnabled(ascii);
    TextToFndHex->setEnabled(!ascii);
    IniFile& ini = App::ProgramSettings();
    ini.writeBool(kRadioButtons, QStringLiteral("RB_FndAscii"), ascii);
    ini.writeBool(kRadioButtons, QStringLiteral("RB_FndHex"), !ascii);
    // Both are called without a test, as only the one whose radio button is checked does anything.
    hexTextChanged();
    charTextChanged();
    // Skipped while the dialog is hidden, as in the constructor; pageChanged() sets the focus when
    // it is shown.
    if (isVisible())
        (ascii ? TextToFndAsc : TextToFndHex)->setFocus();
}

// Carries the hex field over to the character field while HEX is chosen.
void TDlg_FindText::hexTextChanged()
{
    if (!RB_FndHex->isChecked())
        return;
    const QString hex = TextToFndHex->text();
    const QByteArray bytes = Conv::HexTextToBytes(hex, true);
    // Text that yields no bytes leaves the character field as it was, unless the hex field is
    // empty, which empties both.
    if (!bytes.isEmpty() || hex.isEmpty())
        TextToFndAsc->setText(Conv::BytesToText(bytes));
    if (hex.isEmpty())
        TextToFndAsc->clear();
    // Any text enables the search, even text that is not valid hex; search() then reports BadHex.
    setSearchEnabled(!hex.isEmpty());
}

// The opposite direction of hexTextChanged(): the characters are turned into bytes and shown as
// hex while ASCII is chosen.
void TDlg_FindText::charTextChanged()
{
    if (!RB_FndAscii->isChecked())
        return;
    const QString text = TextToFndAsc->text();
    TextToFndHex->setText(Conv::BytesToHexText(Conv::TextToBytes(text)));
    setSearchEnabled(!text.isEmpty());
}

void TDlg_FindText::setSearchEnabled(bool on)
{
    Butt_Hledej->setEnabled(on);
    Butt_HledejDalsi->setEnabled(on);
}

void TDlg_FindText::pageChanged()
{
    if (PageControl->currentIndex() == TextPage) {
        // The whole text is selected, so that typing replaces the previous pattern.
        QLineEdit* edit = RB_FndAscii->isChecked() ? TextToFndAsc : TextToFndHex;
        edit->selectAll();
        edit->setFocus();
        // These set the buttons again from the leading field, because the pair page enables them
        // whatever the fields hold.
        hexTextChanged();
        charTextChanged();
    } else {
        recomputePattern();
        setSearchEnabled(true);
    }
}

// Refills the pair list for the chosen protocol and computes the pattern anew. With no protocol
// the index is -1 and the list stays empty.
void TDlg_FindText::protocolSelected()
{
    FndAddrPair_AddrPair->clear();
    // By place: two protocols, or two pairs, may bear the same names.
    const qsizetype index = FndAddrPair_Protocol->currentIndex();
    if (index >= 0 && index < m_protocols.size()) {
        for (const StationPair& q : m_protocols[index].pairs)
            FndAddrPair_AddrPair->addItem(q.itemText());
    }
    // With no pairs the index is -1, for which patternFor() gives an empty pattern.
    FndAddrPair_AddrPair->setCurrentIndex(FndAddrPair_AddrPair->count() > 0 ? 0 : -1);
    recomputePattern();
}

// Does not look at the direction list; the callers translate it. That lets colourFrames() ask for
// both directions without changing the selection.
QString TDlg_FindText::patternFor(bool reversed) const
{
    return Analysis::FrameHeaderPattern(m_protocols, FndAddrPair_Protocol->currentIndex(),
                                        FndAddrPair_AddrPair->currentIndex(), reversed);
}

void TDlg_FindText::recomputePattern()
{
    const QString pattern = patternFor(FndAddrPair_Direction->currentIndex() == 1);
    if (pattern.isEmpty())
        return; // the previous pattern stays
    m_pattern = pattern;
    FndAddrPair_Pattern->setText(m_pattern);
}

// Callers clear the found highlight first, so the recolouring before the work removes the old hit
// from the views and the one after it shows the new result.
void TDlg_FindText::whileBusy(const std::function<void()>& work)
{
    const auto show = [this](bool on) {
        LAB_MomentHledam->setVisible(on);
        m_views.recolourAll();
    };
    show(true);
    // Paints "Moment, hledám ..." once. No user input is handled, so no search or command can
    // start meanwhile; the capture is paused while the dialog is usable (received bytes are
    // dropped), so no row is appended or cleared under the search.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // The label must be hidden and the views recoloured also when the work throws; the exception
    // then goes on to the caller.
    try {
        work();
    } catch (...) {
        show(false);
        throw;
    }
    show(false);
}

// Returns a callback for the search loop to call as often as it likes: at 49 ms since the last
// painting it returns at once, at 50 ms it paints.
SearchProgress TDlg_FindText::progress()
{
    // Shared, because the callback may be copied and all copies must measure from the same last
    // painting.
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    return [clock] {
        if (clock->elapsed() < kPaintIntervalMs)
            return;
        // Repaints during a long search; as in whileBusy, without user input, so it cannot
        // re-enter the search.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // Restarted after the painting, so that the time spent on it does not count towards the
        // next interval.
        clock->restart();
    };
}

// Builds the query from the current page, runs it and reports the outcome. Messages come only
// after whileBusy() has returned, when the busy label is already hidden.
void TDlg_FindText::search(bool next)
{
    FoundHighlight& found = m_state.found;
    found.clear();
    const bool pairPage = PageControl->currentIndex() == AddrPairPage;
    SearchQuery query;
    if (pairPage) {
        query.text = m_pattern;
    } else if (RB_FndAscii->isChecked()) {
        // Only this branch sets the kind and the case option; the other two fill in the text and
        // keep the query's defaults.
        query =
            SearchQuery{SearchQuery::Kind::Char, TextToFndAsc->text(), CB_FndCaseSen->isChecked()};
    } else {
        query.text = TextToFndHex->text();
    }
    // The limit counts the characters of the text, in hex mode too, and not the bytes they stand
    // for.
    if (query.text.size() > Analysis::kMaxPatternText) {
        MessageDialog(QStringLiteral("Hledaný text je příliš dlouhý (nejvýše %1 znaků).")
                          .arg(Analysis::kMaxPatternText),
                      MsgKind::Error, mbOk);
        return;
    }
    SearchOutcome outcome;
    whileBusy([&] { outcome = Analysis::RunSearch(m_window, found, query, next, progress()); });
    switch (outcome.result) {
    case FindResult::NotFound:
        MessageDialog(next ? QStringLiteral("Další výskyt hledaného textu nebyl nalezen.")
                           : QStringLiteral("Hledaný text nebyl nalezen."),
                      MsgKind::Information, mbOk);
        break;
    case FindResult::BadHex:
        MessageDialog(QStringLiteral("Chybný formát HEX!"), MsgKind::Error, mbOk);
        break;
    case FindResult::Found:
        if (pairPage) {
            CaptureWindow& w = m_window;
            // The cursor row counts from the top of the view, the store from its first row: with
            // TopRow 1000 and cursor row 5 the time is that of row 1005.
            m_foundTimes.advance(Analysis::FrameTimeText(w.store(), w.TopRow() + w.cursorRow()));
            showTimes(m_foundTimes, FndAddrPair_PrevTime, FndAddrPair_CurrTime,
                      FndAddrPair_DiffTime);
        }
        Q_EMIT hitShown();
        break;
    }
}

// Colours both directions in one run, the chosen one first, and then puts the cursor on the last
// hit if there is one.
void TDlg_FindText::colourFrames()
{
    CaptureWindow& w = m_window;
    m_state.found.clear();
    const bool reversed = FndAddrPair_Direction->currentIndex() == 1;
    // The order is sender font, sender brush, receiver font, receiver brush; true asks
    // paletteIndex() for the font.
    const FrameColours colours{
        paletteIndex(Highlight::ZvyrazSndr, true), paletteIndex(Highlight::ZvyrazSndr, false),
        paletteIndex(Highlight::ZvyrazRcvr, true), paletteIndex(Highlight::ZvyrazRcvr, false)};
    whileBusy([&] {
        const ColouredFrames result = Analysis::ColourFrames(
            w.store(), patternFor(reversed), patternFor(!reversed), colours, progress());
        Analysis::ReloadColouringCache(w);
        recomputePattern();
        if (result.lastHit)
            Analysis::ShowHit(w, *result.lastHit);
    });
    Q_EMIT hitShown();
}

// Shows the times of a coloured frame when one of its marked bytes is clicked. Bytes whose flag is
// not 1 are ignored.
void TDlg_FindText::hexViewClicked(int viewRow, int column)
{
    CaptureWindow& w = m_window;
    // The column is checked first because it is the index into flags.
    if (column < 0 || column >= kColourColumns || w.colouring(viewRow).flags[size_t(column)] != 1)
        return;
    // With TopRow 200, a click in view row 3 means row 203. A second click in row 203 changes
    // nothing, so a frame is not compared with itself; the initial -1 matches no row.
    const qint64 row = w.TopRow() + viewRow;
    if (row == m_lastClickedRow || row >= w.storedRows())
        return;
    m_colouredTimes.advance(Analysis::FrameTimeText(w.store(), row));
    showTimes(m_colouredTimes, FndAddrPairColor_PrevTime, FndAddrPairColor_CurrTime,
              FndAddrPairColor_DiffTime);
    m_lastClickedRow = row;
}

void TDlg_FindText::showTimes(const FrameTimes& times, QLabel* previous, QLabel* current,
                              QLabel* difference)
{
    previous->setText(times.previous);
    current->setText(times.current);
    difference->setText(times.difference);
}

// The views are recoloured after the clearing, so the highlight also disappears from the screen. A
// plain hide(), as from the find action, does not come through here and leaves the highlight in
// place.
void TDlg_FindText::reject()
{
    m_state.found.clear();
    m_views.recolourAll();
    QDialog::reject();
}

void TDlg_FindText::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The page may have been switched by selectPage() while the dialog was hidden, so the page
    // handling is made up for here.
    pageChanged();
    Q_EMIT shownChanged(true);
}

// Runs for every way of hiding, so the check mark of the find action follows Esc and the end of
// the pause as well.
void TDlg_FindText::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    Q_EMIT shownChanged(false);
}
