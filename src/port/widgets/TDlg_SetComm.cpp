/*
 * Edits the communication settings held by the PortProfiles of a CommSession. A change in a
 * setting's control runs edited(), which reads all the controls into one CommSettings and passes
 * it on; listChanged and valuesChanged bring the profiles' state back through showList() and
 * showValues(). These two set m_showing while they fill the controls, so that the signals they
 * cause are not taken for edits. The buttons therefore read no controls: they only call the
 * profiles or the session, which already have the values. The controls must be created before any
 * connection is made or value shown.
 */
#include "port/widgets/TDlg_SetComm.h"

#include "port/core/CommSession.h"

// Qt
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

template <typename T> T* named(T* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QComboBox* listBox(const char* name, const QStringList& items, QWidget* parent)
{
    auto* box = named(new QComboBox(parent), name);
    box->addItems(items);
    return box;
}

// A value outside the range is clamped when shown. Minutes of 75 in a profile appear as 59, and
// since each edit reads all the controls, the next edit of any setting stores 59.
QSpinBox* spinBox(const char* name, int maximum, QWidget* parent)
{
    auto* box = named(new QSpinBox(parent), name);
    box->setRange(0, maximum);
    return box;
}

// A text that is not in the list leaves the box on its present item. The search is exact and
// case-sensitive. For the editable boxes, showValues() therefore sets the edit text as well.
void showItem(QComboBox* box, const QString& text)
{
    const int i = box->findText(text);
    if (i >= 0)
        box->setCurrentIndex(i);
}

// An unchanged list is left alone, which keeps the chosen item. Refilling an emptied box selects
// its first item, so showValues() puts the wanted value back right after the call.
void setItems(QComboBox* box, const QStringList& items)
{
    QStringList current;
    for (int i = 0; i < box->count(); ++i)
        current.append(box->itemText(i));
    if (current == items)
        return;
    box->clear();
    box->addItems(items);
}

} // namespace

TDlg_SetComm::TDlg_SetComm(CommSession& session, QWidget* parent)
    : QDialog(parent), m_session(session), m_profiles(session.profiles())
{
    setObjectName(QStringLiteral("TDlg_SetComm"));
    setWindowTitle(QStringLiteral("Nastavení komunikace"));
    setModal(true);
    // connectEdits() comes before the first display, so the initial filling does emit signals to
    // edited(); m_showing holds them back.
    createControls();
    connectButtons();
    connectEdits();
    connect(&m_profiles, &PortProfiles::listChanged, this, &TDlg_SetComm::showList);
    connect(&m_profiles, &PortProfiles::valuesChanged, this, &TDlg_SetComm::showValues);
    showList();
    showValues();
}

void TDlg_SetComm::createControls()
{
    // Created from top to bottom, which is also the order of the Tab key.
    QLayout* profileRow = createProfileRow();
    QLayout* line = createLineControls();
    QWidget* group = createRestrictionGroup();
    QLayout* buttons = createButtons();
    auto* body = new QHBoxLayout;
    body->addLayout(line);
    body->addWidget(group, 1, Qt::AlignTop);
    auto* column = new QVBoxLayout(this);
    column->addLayout(profileRow);
    column->addLayout(body);
    column->addLayout(buttons);
    setFixedSize(sizeHint());
}

QLayout* TDlg_SetComm::createProfileRow()
{
    CPSET_Predvolby = named(new QComboBox(this), "CPSET_Predvolby");
    CPSET_Predvolby->setMaxVisibleItems(25);
    CPSET_Predvolby->setMinimumContentsLength(20);
    Butt_UlozitJako =
        named(new QPushButton(QStringLiteral("Uložit jako"), this), "Butt_UlozitJako");
    Butt_UlozitPredvolbu =
        named(new QPushButton(QStringLiteral("Uložit"), this), "Butt_UlozitPredvolbu");
    Butt_Smazat = named(new QPushButton(QStringLiteral("Smazat"), this), "Butt_Smazat");
    // A focused button with this property would take Enter for itself; switched off, Enter stays
    // with OK.
    for (QPushButton* b : {Butt_UlozitJako, Butt_UlozitPredvolbu, Butt_Smazat})
        b->setAutoDefault(false);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Předvolba:"), this));
    row->addWidget(CPSET_Predvolby, 1);
    row->addWidget(Butt_UlozitJako);
    row->addWidget(Butt_UlozitPredvolbu);
    row->addWidget(Butt_Smazat);
    return row;
}

QLayout* TDlg_SetComm::createLineControls()
{
    CPSET_PORT = named(new QComboBox(this), "CPSET_PORT");
    // A port that is not listed (a device path, rfc2217://HOST:PORT, tcp://HOST:PORT) is typed.
    CPSET_PORT->setEditable(true);
    CPSET_PORT->setInsertPolicy(QComboBox::NoInsert);
    CPSET_PORT->setMinimumContentsLength(26);
    CPSET_PORT->setToolTip(QStringLiteral(
        "Port ze seznamu, cesta k zařízení, rfc2217://HOST:PORT nebo tcp://HOST:PORT"));
    CPSET_PORT2 = named(new QComboBox(this), "CPSET_PORT2");
    CPSET_PORT2->setEditable(true);
    CPSET_PORT2->setInsertPolicy(QComboBox::NoInsert);
    CPSET_Preposilat = named(new QCheckBox(QStringLiteral("Přeposílat data mezi porty"), this),
                             "CPSET_Preposilat");
    CPSET_BAUD = listBox("CPSET_BAUD", Comm::BaudRates(), this);
    // A rate that is not listed is typed; the device says whether it takes it.
    CPSET_BAUD->setEditable(true);
    CPSET_BAUD->setInsertPolicy(QComboBox::NoInsert);
    // The validator matches the whole text: "Custom", or one to nine digits without a leading
    // zero. "115200" passes and "0960" does not, and the largest number, 999999999, fits in 32
    // bits. It judges only typing; setEditText() in showValues() is not held back by it.
    CPSET_BAUD->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("Custom|[1-9][0-9]{0,8}")), CPSET_BAUD));
    CPSET_BAUD->setToolTip(QStringLiteral("Rychlost ze seznamu nebo napsaná (bitů za sekundu)"));
    CPSET_DATAB = listBox("CPSET_DATAB", Comm::DataBits(), this);
    CPSET_STOPB = listBox("CPSET_STOPB", Comm::StopBits(), this);
    CPSET_PARITA = listBox("CPSET_PARITA", Comm::Parities(), this);
    CPSET_FLOW = listBox("CPSET_FLOW", Comm::FlowControls(), this);
    CPSET_TIMEOUT = spinBox("CPSET_TIMEOUT", Comm::MaxReceiveTimeout, this);
    CPSET_TIMEOUT->setSingleStep(10);
    CPSET_RTS = named(new QCheckBox(QStringLiteral("RTS"), this), "CPSET_RTS");
    CPSET_DTR = named(new QCheckBox(QStringLiteral("DTR"), this), "CPSET_DTR");
    CPSET_ZnovuOtevrit = named(new QCheckBox(QStringLiteral("Po odpojení znovu otevřít"), this),
                               "CPSET_ZnovuOtevrit");
    CPSET_ZnovuOtevrit->setToolTip(
        QStringLiteral("Port, který se odpojí, chybí nebo je obsazen, se otevře znovu, "
                       "jakmile je opět k dispozici"));
    auto* switches = new QHBoxLayout;
    switches->addWidget(CPSET_RTS);
    switches->addWidget(CPSET_DTR);
    switches->addStretch();
    // The index of an item is cast to LineEnd and back, so Comm::LineEnds() must list its texts in
    // the order of the enum's values.
    CPSET_TermEnter = listBox("CPSET_TermEnter", Comm::LineEnds(), this);
    CPSET_TermEnter->setToolTip(QStringLiteral("Co odešle Enter v režimu terminálu; totéž "
                                               "připojí \"Přidat konec řádku\""));
    CPSET_TermEcho = named(new QCheckBox(QStringLiteral("Místní echo"), this), "CPSET_TermEcho");
    CPSET_TermEcho->setToolTip(QStringLiteral("Psané znaky se v terminálu zobrazí jinou barvou"));
    auto* terminal = new QHBoxLayout;
    terminal->addWidget(CPSET_TermEnter);
    terminal->addWidget(CPSET_TermEcho);
    terminal->addStretch();
    auto* line = new QFormLayout;
    line->addRow(QStringLiteral("Port:"), CPSET_PORT);
    line->addRow(QStringLiteral("Druhý port (odposlech):"), CPSET_PORT2);
    line->addRow(QString(), CPSET_Preposilat);
    line->addRow(QStringLiteral("Přen. rychlost:"), CPSET_BAUD);
    line->addRow(QStringLiteral("Data bitů:"), CPSET_DATAB);
    line->addRow(QStringLiteral("Stop bity:"), CPSET_STOPB);
    line->addRow(QStringLiteral("Parita:"), CPSET_PARITA);
    line->addRow(QStringLiteral("Řízení toku:"), CPSET_FLOW);
    line->addRow(QStringLiteral("Timeout (ms):"), CPSET_TIMEOUT);
    line->addRow(QStringLiteral("Zapínat:"), switches);
    line->addRow(QString(), CPSET_ZnovuOtevrit);
    line->addRow(QStringLiteral("Enter v terminálu:"), terminal);
    return line;
}

QWidget* TDlg_SetComm::createRestrictionGroup()
{
    auto* group = named(new QGroupBox(QStringLiteral("Omezení vysílání"), this), "GroupBox_Omez");
    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel(QStringLiteral("Nevysílat při:"), group), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Vysílat jen při:"), group), 1, 0);
    // Both name tables are indexed by ModemLine, so their order must follow the enum, and
    // ModemLineCount must not exceed the four names given.
    static constexpr std::array<const char*, 4> blockNames{
        "CPSET_NevysilatPri_CTS", "CPSET_NevysilatPri_DSR", "CPSET_NevysilatPri_DCD",
        "CPSET_NevysilatPri_Ring"};
    static constexpr std::array<const char*, 4> onlyNames{
        "CPSET_VysilatPri_CTS", "CPSET_VysilatPri_DSR", "CPSET_VysilatPri_DCD",
        "CPSET_VysilatPri_Ring"};
    for (int i = 0; i < ModemLineCount; ++i) {
        const QString caption = LineName(ModemLine(i));
        CPSET_NevysilatPri[size_t(i)] = named(new QCheckBox(caption, group), blockNames[size_t(i)]);
        CPSET_VysilatPri[size_t(i)] = named(new QCheckBox(caption, group), onlyNames[size_t(i)]);
        // Column 0 holds the captions, so line i stands in column i + 1. This makes five columns,
        // which the two rows below span.
        grid->addWidget(CPSET_NevysilatPri[size_t(i)], 0, i + 1);
        grid->addWidget(CPSET_VysilatPri[size_t(i)], 1, i + 1);
    }
    // The Ring switches come only from a profile.
    CPSET_NevysilatPri[LineRing]->setEnabled(false);
    // A disabled box still holds its check mark, and controlValues() reads it, so the Ring
    // switches of a profile survive edits of other settings.
    CPSET_VysilatPri[LineRing]->setEnabled(false);

    CPSET_OmezTimeout =
        named(new QCheckBox(QStringLiteral("Timeout:"), group), "CPSET_OmezTimeout");
    // The three limits allow at most 23:59:59, which is 86399 seconds; 0 in all three can be
    // entered too.
    CPSET_OmezTimeOutHod = spinBox("CPSET_OmezTimeOutHod", 23, group);
    CPSET_OmezTimeOutMin = spinBox("CPSET_OmezTimeOutMin", 59, group);
    CPSET_OmezTimeOutSec = spinBox("CPSET_OmezTimeOutSec", 59, group);
    auto* time = new QHBoxLayout;
    time->addWidget(CPSET_OmezTimeout);
    time->addWidget(CPSET_OmezTimeOutHod);
    time->addWidget(new QLabel(QStringLiteral("hod"), group));
    time->addWidget(CPSET_OmezTimeOutMin);
    time->addWidget(new QLabel(QStringLiteral("min"), group));
    time->addWidget(CPSET_OmezTimeOutSec);
    time->addWidget(new QLabel(QStringLiteral("sec"), group));
    time->addStretch();
    grid->addLayout(time, 2, 0, 1, 5);

    // The two radio buttons are the only ones with this parent, so Qt keeps them exclusive without
    // a button group.
    CPSET_OmezOdeslat =
        named(new QRadioButton(QStringLiteral("Ignorovat a odeslat"), group), "CPSET_OmezOdeslat");
    CPSET_OmezZrusit =
        named(new QRadioButton(QStringLiteral("Zrušit odeslání"), group), "CPSET_OmezZrusit");
    auto* action = new QHBoxLayout;
    action->addWidget(new QLabel(QStringLiteral("Po timeoutu:"), group));
    action->addWidget(CPSET_OmezOdeslat);
    action->addWidget(CPSET_OmezZrusit);
    action->addStretch();
    grid->addLayout(action, 3, 0, 1, 5);
    return group;
}

QLayout* TDlg_SetComm::createButtons()
{
    Butt_CpsetOK = named(new QPushButton(QStringLiteral("OK"), this), "Butt_CpsetOK");
    // The other push buttons of the dialog have autoDefault switched off, so Enter in a field
    // presses this one.
    Butt_CpsetOK->setDefault(true);
    Butt_CpsetStorno = named(new QPushButton(QStringLiteral("Storno"), this), "Butt_CpsetStorno");
    Butt_CpsetStorno->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Butt_CpsetOK);
    buttons->addWidget(Butt_CpsetStorno);
    return buttons;
}

void TDlg_SetComm::connectButtons()
{
    // The signal activated comes only from a choice by the user. Refilling the box in showList()
    // therefore chooses no profile, and the box needs no protection by m_showing.
    connect(CPSET_Predvolby, &QComboBox::activated, this, &TDlg_SetComm::CPSET_PredvolbyChange);
    connect(Butt_UlozitPredvolbu, &QPushButton::clicked, this,
            &TDlg_SetComm::Butt_UlozitPredvolbuClick);
    connect(Butt_UlozitJako, &QPushButton::clicked, this, &TDlg_SetComm::Butt_UlozitJakoClick);
    connect(Butt_Smazat, &QPushButton::clicked, this, &TDlg_SetComm::Butt_SmazatClick);
    connect(Butt_CpsetOK, &QPushButton::clicked, this, &TDlg_SetComm::Butt_CpsetOKClick);
    connect(Butt_CpsetStorno, &QPushButton::clicked, this, &TDlg_SetComm::Butt_CpsetStornoClick);
}

// These signals are emitted for changes made by code as well as by the user, which is why edited()
// has to look at m_showing.
void TDlg_SetComm::connectEdits()
{
    const auto edit = [this] { edited(); };
    // In an editable box, this signal covers both a picked item and each typed character. An index
    // signal would miss a port or rate that is not listed.
    for (QComboBox* box : {CPSET_PORT, CPSET_PORT2, CPSET_BAUD})
        connect(box, &QComboBox::currentTextChanged, this, edit);
    for (QComboBox* box : {CPSET_DATAB, CPSET_STOPB, CPSET_PARITA, CPSET_FLOW, CPSET_TermEnter})
        connect(box, &QComboBox::currentIndexChanged, this, edit);
    for (QSpinBox* box :
         {CPSET_TIMEOUT, CPSET_OmezTimeOutHod, CPSET_OmezTimeOutMin, CPSET_OmezTimeOutSec})
        connect(box, &QSpinBox::valueChanged, this, edit);
    for (QCheckBox* box : {CPSET_Preposilat, CPSET_RTS, CPSET_DTR, CPSET_ZnovuOtevrit,
                           CPSET_TermEcho, CPSET_OmezTimeout})
        connect(box, &QCheckBox::toggled, this, edit);
    for (int i = 0; i < ModemLineCount; ++i) {
        connect(CPSET_NevysilatPri[size_t(i)], &QCheckBox::toggled, this, edit);
        connect(CPSET_VysilatPri[size_t(i)], &QCheckBox::toggled, this, edit);
    }
    // One click toggles both buttons, the one checked and the one released, so edited() runs twice
    // for it.
    for (QRadioButton* radio : {CPSET_OmezOdeslat, CPSET_OmezZrusit})
        connect(radio, &QRadioButton::toggled, this, edit);
}

void TDlg_SetComm::showList()
{
    // A plain flag, not a counter: if showList() and showValues() were nested, the inner one would
    // clear it too early. That does not arise from the filling itself, because edited() returns
    // before it reaches the profiles.
    m_showing = true;
    setItems(CPSET_Predvolby, m_profiles.names());
    showItem(CPSET_Predvolby, m_profiles.chosen());
    setItems(CPSET_PORT, m_profiles.ports());
    // The empty first item lets the user choose no second port.
    setItems(CPSET_PORT2, QStringList{QString()} + m_profiles.ports());
    m_showing = false;
}

void TDlg_SetComm::showValues()
{
    // These are references into the profiles, not copies. They stay valid during the filling
    // because the signals it causes do not get as far as PortProfiles::edit().
    const CommSettings& v = m_profiles.values();
    const RestrictionSettings& r = v.restrictions;
    m_showing = true;
    setItems(CPSET_PORT, m_profiles.ports());
    // Selecting the item keeps the index in step with a listed port. The edit text is then needed
    // for one that is not listed: for a typed device path, showItem() changes nothing and only
    // setEditText() shows it. The second port and the rate are handled the same way.
    showItem(CPSET_PORT, v.line.port);
    CPSET_PORT->setEditText(v.line.port);
    setItems(CPSET_PORT2, QStringList{QString()} + m_profiles.ports());
    showItem(CPSET_PORT2, v.port2);
    CPSET_PORT2->setEditText(v.port2);
    CPSET_Preposilat->setChecked(v.forward);
    showItem(CPSET_BAUD, v.line.baudRate);
    CPSET_BAUD->setEditText(v.line.baudRate);
    showItem(CPSET_DATAB, v.line.dataBits);
    showItem(CPSET_STOPB, v.line.stopBits);
    showItem(CPSET_PARITA, v.line.parity);
    showItem(CPSET_FLOW, v.line.flowControl);
    CPSET_TIMEOUT->setValue(v.receiveTimeout);
    CPSET_RTS->setChecked(v.rts);
    CPSET_DTR->setChecked(v.dtr);
    CPSET_TermEnter->setCurrentIndex(int(v.terminal.enter));
    CPSET_TermEcho->setChecked(v.terminal.echo);
    CPSET_ZnovuOtevrit->setChecked(v.reconnect);
    for (int i = 0; i < ModemLineCount; ++i) {
        CPSET_NevysilatPri[size_t(i)]->setChecked(r.blockWhenActive[size_t(i)]);
        CPSET_VysilatPri[size_t(i)]->setChecked(r.sendOnlyWhenActive[size_t(i)]);
    }
    CPSET_OmezTimeout->setChecked(r.timeoutOn);
    CPSET_OmezTimeOutHod->setValue(r.hours);
    CPSET_OmezTimeOutMin->setValue(r.minutes);
    CPSET_OmezTimeOutSec->setValue(r.seconds);
    (r.sendOnTimeout ? CPSET_OmezOdeslat : CPSET_OmezZrusit)->setChecked(true);
    m_showing = false;
    // The toggled signal of CPSET_OmezTimeout was ignored while m_showing was set, so the
    // dependent controls have to be brought into line here.
    enableTimeoutControls();
    Butt_UlozitPredvolbu->setEnabled(m_profiles.modified());
}

// Disabling only stops input. The time and the action keep their values, and controlValues() still
// stores them while the timeout is off.
void TDlg_SetComm::enableTimeoutControls()
{
    const bool on = CPSET_OmezTimeout->isChecked();
    for (QWidget* w :
         std::initializer_list<QWidget*>{CPSET_OmezTimeOutHod, CPSET_OmezTimeOutMin,
                                         CPSET_OmezTimeOutSec, CPSET_OmezOdeslat, CPSET_OmezZrusit})
        w->setEnabled(on);
}

// Each change passes on the complete settings and not just the changed value, so every control
// must already show its proper value when the user makes the first edit.
void TDlg_SetComm::edited()
{
    if (m_showing)
        return;
    enableTimeoutControls();
    m_profiles.edit(controlValues());
}

CommSettings TDlg_SetComm::controlValues() const
{
    // Values without a control here (the profile's script) stay as they are.
    CommSettings v = m_profiles.values();
    v.line.port = CPSET_PORT->currentText();
    // Trimming makes a box with nothing but spaces mean an empty second port.
    v.port2 = CPSET_PORT2->currentText().trimmed();
    v.forward = CPSET_Preposilat->isChecked();
    // A rate typed only in part (an empty box) keeps the one shown before.
    v.line.baudRate = Comm::BaudRates().contains(CPSET_BAUD->currentText()) ||
                              Comm::IsTypedBaudRate(CPSET_BAUD->currentText())
                          ? CPSET_BAUD->currentText()
                          : m_profiles.values().line.baudRate;
    v.line.dataBits = CPSET_DATAB->currentText();
    v.line.stopBits = CPSET_STOPB->currentText();
    v.line.parity = CPSET_PARITA->currentText();
    v.line.flowControl = CPSET_FLOW->currentText();
    v.receiveTimeout = CPSET_TIMEOUT->value();
    v.rts = CPSET_RTS->isChecked();
    v.dtr = CPSET_DTR->isChecked();
    // A box without a selection has the index -1, which is not a line end; it is raised to 0, the
    // first item.
    v.terminal.enter = LineEnd(std::max(0, CPSET_TermEnter->currentIndex()));
    v.terminal.echo = CPSET_TermEcho->isChecked();
    v.reconnect = CPSET_ZnovuOtevrit->isChecked();
    RestrictionSettings& r = v.restrictions;
    for (int i = 0; i < ModemLineCount; ++i) {
        r.blockWhenActive[size_t(i)] = CPSET_NevysilatPri[size_t(i)]->isChecked();
        r.sendOnlyWhenActive[size_t(i)] = CPSET_VysilatPri[size_t(i)]->isChecked();
    }
    r.timeoutOn = CPSET_OmezTimeout->isChecked();
    r.hours = CPSET_OmezTimeOutHod->value();
    r.minutes = CPSET_OmezTimeOutMin->value();
    r.seconds = CPSET_OmezTimeOutSec->value();
    // One button is enough to read: when it is not checked, the send is dropped after the timeout.
    r.sendOnTimeout = CPSET_OmezOdeslat->isChecked();
    return v;
}

// The profile is chosen by its name, so the order of the items does not matter here. Nothing is
// shown directly; the profiles' signals refresh the dialog.
void TDlg_SetComm::CPSET_PredvolbyChange()
{
    m_profiles.choose(CPSET_Predvolby->currentText());
}

// The controls need no reading before saving, because edited() has passed on each change as it was
// made.
void TDlg_SetComm::Butt_UlozitPredvolbuClick()
{
    m_profiles.save();
}

void TDlg_SetComm::Butt_UlozitJakoClick()
{
    m_profiles.saveAs();
}

void TDlg_SetComm::Butt_SmazatClick()
{
    m_profiles.remove();
}

// The session takes the settings while the dialog is still open; accept() then ends exec() without
// looking at an outcome of Ok().
void TDlg_SetComm::Butt_CpsetOKClick()
{
    m_session.Ok();
    accept();
}

// The base class is named on purpose. The reject() of this class calls this function, so a plain
// reject() here would recurse without end.
void TDlg_SetComm::Butt_CpsetStornoClick()
{
    m_profiles.cancel();
    QDialog::reject();
}

// Esc and the window frame arrive here and take the same path as the Storno button, so the
// profiles' cancel() is not passed by.
void TDlg_SetComm::reject()
{
    Butt_CpsetStornoClick();
}
