/*
 * Builds the controls of the sending group and keeps them a view of a SendComposer, which holds
 * the texts, format, source, period and file. What the user does goes through the connections into
 * the composer's setters, and the composer's changed signal comes back through showState(), which
 * rewrites the controls from it. The constructor has to create the controls, then connect them,
 * then show the state, since each step uses the pointers of the one before. While the state is
 * shown, signals that would send a shown value back as an edit are blocked. The two text boxes
 * change places with the joining order, and m_placed remembers how they stand now.
 */
#include "port/widgets/SendGroup.h"

#include "port/core/SendComposer.h"
#include "port/widgets/HexLineEdit.h"

// Qt
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
// std
#include <limits>

namespace {

// Returns the pointer it was given, so creating, naming and storing a control fit in one
// expression. A call without a hint sets an empty tool tip, which Qt does not show.
template <typename T> T* named(T* widget, const char* name, const QString& hint = {})
{
    widget->setObjectName(QLatin1String(name));
    widget->setToolTip(hint);
    return widget;
}

QComboBox* historyBox(const char* name, const QString& hint, QWidget* parent,
                      QLineEdit* edit = nullptr)
{
    auto* box = named(new QComboBox(parent), name, hint);
    box->setEditable(true);
    // The box takes ownership of the edit and drops its own one. This has to come before the
    // maximum length is set below, or that limit would be set on the dropped edit.
    if (edit)
        box->setLineEdit(edit);
    box->setInsertPolicy(QComboBox::NoInsert); // a sent text is not remembered
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    box->setMinimumContentsLength(4);
    // The width does not follow the items, so long items are not measured.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Qt ignores items added beyond this count, so a longer history would be cut at its end.
    box->setMaxCount(SendComposer::HistoryItems);
    // A text to send has no length limit.
    box->lineEdit()->setMaxLength(std::numeric_limits<int>::max());
    return box;
}

// Refills the list only when it differs, so a refresh with the same history leaves the list and
// the chosen index alone.
void showItems(QComboBox* box, const QStringList& items)
{
    QStringList current;
    for (int i = 0; i < box->count(); ++i)
        current.append(box->itemText(i));
    if (current == items)
        return;
    // Clearing the box empties its edit field, and filling an empty box selects the first item.
    // With "AA" typed and the items "01" and "02", the box would show "01" if the text were not
    // put back.
    const QString text = box->currentText();
    box->clear();
    box->addItems(items);
    box->setEditText(text);
}

// Setting a text moves the cursor to its end. Equal text is therefore skipped, so that a refresh
// after a keystroke in the middle of the text does not move the cursor away.
void showText(QComboBox* box, const QString& text)
{
    if (box->currentText() != text)
        box->setEditText(text);
}

} // namespace

SendGroup::SendGroup(SendComposer& composer, QWidget* parent)
    : QGroupBox(QStringLiteral("Vysílání na port"), parent), m_composer(composer)
{
    setObjectName(QStringLiteral("GroupBox1"));
    // Called at the moment of the click, so a function assigned after construction takes effect. A
    // cancelled dialog returns a null string, which PeriodSouborButtonClick() takes as no choice.
    chooseFile = [this] {
        return QFileDialog::getOpenFileName(
            this, QStringLiteral("Zvolte soubor, jehož obsah bude odeslán na port:"), QString(),
            QStringLiteral("Všechny sobory (*)"));
    };
    createControls();
    connectControls();
    showState();
}

void SendGroup::createControls()
{
    CB_PeriodSnd = named(new QCheckBox(QStringLiteral("Vysílat každých"), this), "CB_PeriodSnd",
                         QStringLiteral("Po zvolené periodě se bude odesílat text/soubor"));
    SendPeriod = named(new QSpinBox(this), "SendPeriod",
                       QStringLiteral("Perioda, po které se má odesílat text/soubor\n"
                                      "(pokud je zatrhnuté políčko vlevo)"));
    // The spin box clamps what it is given: a period of 70000 would be shown as 65535, and with
    // the signals blocked in showState() the composer would not hear of it.
    SendPeriod->setRange(0, 65535);
    SendPeriod->setSingleStep(10);
    RB_HEX = named(new QRadioButton(QStringLiteral("HEX"), this), "RB_HEX",
                   QStringLiteral("Bude se odesílat text/soubor jako HEX"));
    RB_AsciiAndHex = named(new QRadioButton(this), "RB_AsciiAndHex",
                           QStringLiteral("Bude se odesílat text jako HEX a ASCII"));
    CB_HexAndAsc =
        named(new QComboBox(this), "CB_HexAndAsc",
              QStringLiteral("Určuje, jestli se má připojit ASCII text za HEX, nebo naopak"));
    // The index of an item is cast to JoinOrder when the user picks it and back to an index in
    // showState(), so the items must stand in the order of the enum's values.
    CB_HexAndAsc->addItems({QStringLiteral("ASCII+HEX"), QStringLiteral("HEX+ASCII")});
    RB_Ascii = named(new QRadioButton(QStringLiteral("ASCII"), this), "RB_Ascii",
                     QStringLiteral("Bude se odesílat text/soubor jako ASCII"));
    CB_KonecRadku =
        named(new QCheckBox(QStringLiteral("Přidat konec řádku"), this), "CB_KonecRadku",
              QStringLiteral("Za text ASCII se připojí konec řádku, který v režimu "
                             "terminálu posílá Enter (Nastavení komunikace)"));
    RB_Text = named(new QRadioButton(QStringLiteral("Text:"), this), "RB_Text",
                    QStringLiteral("Bude se odesílat napsaný text"));
    RB_Soubor = named(new QRadioButton(QStringLiteral("Soubor:"), this), "RB_Soubor",
                      QStringLiteral("Bude se odesílat vybraný soubor"));
    TextHex = historyBox("TextHex", QStringLiteral("Text k odeslání ve formátu HEX"), this,
                         new HexLineEdit(this));
    TextAsc = historyBox("TextAsc", QStringLiteral("Text k odeslání ve formátu ASCII"), this);
    PeriodSoubor = named(new QLineEdit(this), "PeriodSoubor",
                         QStringLiteral("Soubor, jehož obsah bude odeslán na port.\n"
                                        "Soubor musí ve formátu, který je navolen nahoře "
                                        "(ASCII/HEX) !"));
    PeriodSoubor->setReadOnly(true);
    PeriodSouborButton = named(new QPushButton(QStringLiteral("..."), this), "PeriodSouborButton");
    PeriodSouborButton->setFixedWidth(28);
    PeriodSoubor->setMinimumWidth(40);
    Butt_Odeslat = named(new QPushButton(QStringLiteral("&Odeslat"), this), "Butt_Odeslat");

    // All five radio buttons have the same parent, and without groups Qt would let only one of
    // them be checked. Two groups make the format and the source separate choices.
    auto* formats = new QButtonGroup(this);
    for (QRadioButton* rb : {RB_HEX, RB_AsciiAndHex, RB_Ascii})
        formats->addButton(rb);
    auto* sources = new QButtonGroup(this);
    for (QRadioButton* rb : {RB_Text, RB_Soubor})
        sources->addButton(rb);

    auto* join = new QHBoxLayout;
    join->setSpacing(2);
    join->addWidget(RB_AsciiAndHex);
    join->addWidget(CB_HexAndAsc);
    join->addStretch();
    // The file and the period share the last row.
    auto* fileAndPeriod = new QHBoxLayout;
    fileAndPeriod->setSpacing(2);
    fileAndPeriod->addWidget(PeriodSoubor, 1);
    fileAndPeriod->addWidget(PeriodSouborButton);
    fileAndPeriod->addSpacing(6);
    fileAndPeriod->addWidget(CB_PeriodSnd);
    fileAndPeriod->addWidget(SendPeriod);
    fileAndPeriod->addWidget(new QLabel(QStringLiteral("msec"), this));

    // Column 0 holds the source buttons, columns 1 and 2 the text boxes with equal stretch, and
    // column 3 the joined format and the send button. The grid has to exist before
    // placeTextBoxes(), which fills columns 1 and 2.
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(6, 0, 6, 1);
    m_grid->setHorizontalSpacing(4);
    m_grid->setVerticalSpacing(1);
    m_grid->addLayout(join, 0, 3);
    m_grid->addWidget(RB_Text, 1, 0);
    m_grid->addWidget(RB_Soubor, 3, 0);
    m_grid->addWidget(Butt_Odeslat, 1, 3);
    m_grid->addLayout(fileAndPeriod, 3, 1, 1, 3);
    m_grid->setColumnStretch(1, 1);
    m_grid->setColumnStretch(2, 1);
    placeTextBoxes();
}

// The signals clicked and activated are not emitted when code changes a control, so showState()
// does not set them off. The signal editTextChanged is emitted in both cases, which is why the
// text boxes need blocking there.
void SendGroup::connectControls()
{
    connect(&m_composer, &SendComposer::changed, this, &SendGroup::showState);
    for (QRadioButton* rb : {RB_HEX, RB_AsciiAndHex, RB_Ascii, RB_Text, RB_Soubor})
        connect(rb, &QRadioButton::clicked, this, &SendGroup::formatClicked);
    connect(CB_HexAndAsc, &QComboBox::activated, this,
            [this](int index) { m_composer.setOrder(JoinOrder(index)); });
    connect(CB_PeriodSnd, &QCheckBox::clicked, &m_composer, &SendComposer::setPeriodic);
    connect(CB_KonecRadku, &QCheckBox::clicked, &m_composer, &SendComposer::setAppendLineEnd);
    // Taken when editing ends, not at each digit: typing 250 does not set periods of 2 and 25 on
    // the way.
    connect(SendPeriod, &QSpinBox::editingFinished, this,
            [this] { m_composer.setPeriod(SendPeriod->value()); });
    connect(TextHex, &QComboBox::editTextChanged, &m_composer, &SendComposer::setTextHex);
    connect(TextAsc, &QComboBox::editTextChanged, &m_composer, &SendComposer::setTextAsc);
    // Enter sends, while sending by hand is possible.
    for (QComboBox* box : {TextHex, TextAsc}) {
        // This connects the line edit the box holds now, so the edit must not be exchanged after
        // this point.
        connect(box->lineEdit(), &QLineEdit::returnPressed, this, [this] {
            if (Butt_Odeslat->isEnabled())
                Butt_Odeslat->click();
        });
    }
    connect(PeriodSouborButton, &QPushButton::clicked, this, &SendGroup::PeriodSouborButtonClick);
    connect(Butt_Odeslat, &QPushButton::clicked, this, &SendGroup::Butt_OdeslatClick);
}

void SendGroup::formatClicked()
{
    // Both read before either is applied: applying one shows the composer's state.
    const SendSource source = RB_Soubor->isChecked() ? SendSource::File : SendSource::Text;
    // When the user clicks RB_Ascii while the composer still holds Hex, this reads Ascii. A
    // refresh during setSource() can check RB_HEX again, and setFormat() then brings the clicked
    // format in.
    const SendFormat format = RB_Ascii->isChecked()         ? SendFormat::Ascii
                              : RB_AsciiAndHex->isChecked() ? SendFormat::AsciiAndHex
                                                            : SendFormat::Hex;
    m_composer.setSource(source);
    m_composer.setFormat(format);
}

void SendGroup::showState()
{
    // The blockers work until the end of the function. Without them, clearing a box in showItems()
    // would send an empty text to the composer through editTextChanged.
    const QSignalBlocker blockHex(TextHex);
    const QSignalBlocker blockAsc(TextAsc);
    const QSignalBlocker blockPeriod(SendPeriod);
    const QSignalBlocker blockOrder(CB_HexAndAsc);
    const SendFormat format = m_composer.format();
    // The checked button of an exclusive group ignores setChecked(false). It is the one call with
    // true that moves the mark, so the order of these three lines does not matter.
    RB_HEX->setChecked(format == SendFormat::Hex);
    RB_AsciiAndHex->setChecked(format == SendFormat::AsciiAndHex);
    RB_Ascii->setChecked(format == SendFormat::Ascii);
    (m_composer.source() == SendSource::File ? RB_Soubor : RB_Text)->setChecked(true);
    CB_HexAndAsc->setCurrentIndex(int(m_composer.order()));
    if (m_placed != m_composer.order())
        placeTextBoxes();
    // The lists come before the texts, because refilling a list touches the edit field; the
    // composer's text is written last and wins.
    showItems(TextHex, m_composer.historyHex());
    showItems(TextAsc, m_composer.historyAsc());
    showText(TextHex, m_composer.textHex());
    showText(TextAsc, m_composer.textAsc());
    PeriodSoubor->setText(m_composer.file());
    CB_PeriodSnd->setChecked(m_composer.periodic());
    CB_KonecRadku->setChecked(m_composer.appendLineEnd());
    SendPeriod->setValue(m_composer.period());

    const ComposerEnabling e = m_composer.enabling();
    TextAsc->setEnabled(e.textAsc);
    TextHex->setEnabled(e.textHex);
    PeriodSoubor->setEnabled(e.file);
    PeriodSouborButton->setEnabled(e.file);
    RB_AsciiAndHex->setEnabled(e.asciiAndHex);
    CB_HexAndAsc->setEnabled(e.asciiAndHex);
    CB_KonecRadku->setEnabled(e.lineEnd);
    Butt_Odeslat->setEnabled(e.sendButton);
    // Listening to two ports: the whole group is off, its hint says why.
    setEnabled(m_composer.sendingBlocked().isEmpty());
    // One string serves as condition and hint: empty means that sending is allowed and also
    // removes the tool tip. Disabling the group overrides what was set for its children above, and
    // enabling it lets those settings show again.
    setToolTip(m_composer.sendingBlocked());
}

void SendGroup::placeTextBoxes()
{
    // The boxes stand in the order in which their texts are joined.
    m_placed = m_composer.order();
    const bool asciiFirst = m_placed == JoinOrder::AsciiFirst;
    // Removing a widget only takes it out of the grid; it is neither deleted nor hidden. On the
    // first call none of them is in the grid yet, and the removal does nothing.
    for (QWidget* w :
         std::initializer_list<QWidget*>{RB_Ascii, RB_HEX, TextAsc, TextHex, CB_KonecRadku})
        m_grid->removeWidget(w);
    m_grid->addWidget(RB_Ascii, 0, asciiFirst ? 1 : 2);
    m_grid->addWidget(TextAsc, 1, asciiFirst ? 1 : 2);
    // Under the ASCII box, with the room of the column after it.
    m_grid->addWidget(CB_KonecRadku, 2, asciiFirst ? 1 : 2, 1, 2);
    m_grid->addWidget(RB_HEX, 0, asciiFirst ? 2 : 1);
    m_grid->addWidget(TextHex, 1, asciiFirst ? 2 : 1);
}

void SendGroup::Butt_OdeslatClick()
{
    m_composer.OdesliExecute();
}

// A cancelled choice keeps the file set before. The path is not written into PeriodSoubor here;
// showState() takes it from the composer.
void SendGroup::PeriodSouborButtonClick()
{
    const QString path = chooseFile();
    if (!path.isEmpty())
        m_composer.setFile(path);
}
