/*
 * Edits the program options in two tabs and saves them on OK. ReadColourSettings loads the
 * settings into ProgramOptions::Current() and then into the controls, while edits stay in the
 * controls and m_pairs until okClick writes them. Both OK and Storno end in done, which loads the
 * settings again, so one step brings in what was saved or drops what was abandoned. The colour
 * labels are plain labels whose presses reach editPair through the event filter.
 */
#include "analysis/widgets/TDlg_Settings.h"

#include "analysis/widgets/TDlg_SelectColor.h"
#include "base/core/AppDir.h"
#include "base/core/IniFile.h"

// Qt
#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

TDlg_Settings::TDlg_Settings(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Dlg_Settings"));
    setWindowTitle(QStringLiteral("Nastavení programu ..."));
    auto* column = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    column->addWidget(PageControl);

    auto* behaviour = new QWidget(PageControl);
    auto* switchColumn = new QVBoxLayout(behaviour);
    // The loop index is the BehaviourSwitch value, and ReadColourSettings and okClick use the same
    // index to find the box again.
    for (int i = 0; i < kBehaviourSwitchCount; ++i) {
        const SwitchInfo& info = Describe(BehaviourSwitch(i));
        auto* box = new QCheckBox(QString::fromUtf8(info.caption), behaviour);
        box->setObjectName(QLatin1String(info.key));
        switchColumn->addWidget(box);
        switches[size_t(i)] = box;
    }
    auto* bound = new QFormLayout;
    SE_Set_MaxStore = new QSpinBox(behaviour);
    SE_Set_MaxStore->setObjectName(QStringLiteral("SE_Set_MaxStore"));
    SE_Set_MaxStore->setRange(0, int(ProgramOptions::kMaxStoreMiB));
    SE_Set_MaxStore->setSuffix(QStringLiteral(" MiB"));
    // Qt shows this text in place of the number at the range's minimum, so 0 reads as unlimited
    // rather than "0 MiB".
    SE_Set_MaxStore->setSpecialValueText(QStringLiteral("neomezeno"));
    SE_Set_MaxStore->setToolTip(
        QStringLiteral("Po dosažení této velikosti se ukládání dat pozastaví (0 = bez omezení)"));
    bound->addRow(QStringLiteral("Maximální velikost záznamu:"), SE_Set_MaxStore);
    switchColumn->addLayout(bound);
    switchColumn->addStretch(1);
    PageControl->addTab(behaviour, QStringLiteral("Chování programu"));

    auto* colours = new QWidget(PageControl);
    auto* colourColumn = new QVBoxLayout(colours);
    colourColumn->addWidget(
        new QLabel(QStringLiteral("Pro změnu barvy klikněte na požadovaný text:"), colours));
    for (int i = 0; i < kHighlightCount; ++i) {
        const HighlightInfo& info = Describe(Highlight(i));
        auto* label = new QLabel(QString::fromUtf8(info.caption), colours);
        label->setObjectName(QLatin1String(info.label));
        label->setAlignment(Qt::AlignCenter);
        label->setMinimumHeight(22);
        label->setCursor(Qt::PointingHandCursor);
        // QLabel has no clicked signal, so the dialog watches the label's events itself.
        label->installEventFilter(this);
        colourColumn->addWidget(label);
        colourLabels[size_t(i)] = label;
    }
    colourColumn->addStretch(1);
    PageControl->addTab(colours, QStringLiteral("Nastavení barev"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    CorelButton22 = new QPushButton(QStringLiteral("OK"), this);
    CorelButton22->setObjectName(QStringLiteral("CorelButton22"));
    CorelButton22->setDefault(true);
    CorelButton23 = new QPushButton(QStringLiteral("Storno"), this);
    CorelButton23->setObjectName(QStringLiteral("CorelButton23"));
    buttons->addWidget(CorelButton22);
    buttons->addWidget(CorelButton23);
    column->addLayout(buttons);
    connect(CorelButton22, &QPushButton::clicked, this, &TDlg_Settings::okClick);
    connect(CorelButton23, &QPushButton::clicked, this, &QDialog::reject);

    // Runs last, since it writes to the check boxes, the spin box and the labels made above.
    ReadColourSettings();
}

void TDlg_Settings::ReadColourSettings()
{
    ProgramOptions& options = ProgramOptions::Current();
    options.read(App::ProgramSettings());
    for (int i = 0; i < kBehaviourSwitchCount; ++i)
        switches[size_t(i)]->setChecked(options.isOn(BehaviourSwitch(i)));
    SE_Set_MaxStore->setValue(int(options.maxStoreMiB()));
    for (int i = 0; i < kHighlightCount; ++i)
        setLabelPair(Highlight(i), options.pair(Highlight(i)));
}

void TDlg_Settings::setLabelPair(Highlight h, const ColourPair& pair)
{
    // m_pairs holds the value okClick saves and the label merely displays it, so the two are set
    // together here.
    m_pairs[size_t(h)] = pair;
    ShowPair(colourLabels[size_t(h)], pair);
}

void TDlg_Settings::editPair(Highlight h)
{
    // An empty std::function throws when called, so without a chooser the click changes nothing.
    // An empty result below likewise leaves the pair and its label as they were.
    if (!chooseColours)
        return;
    if (const std::optional<ColourPair> chosen = chooseColours(m_pairs[size_t(h)]))
        setLabelPair(h, *chosen);
}

void TDlg_Settings::okClick()
{
    ProgramOptions edited;
    for (int i = 0; i < kBehaviourSwitchCount; ++i)
        edited.setOn(BehaviourSwitch(i), switches[size_t(i)]->isChecked());
    edited.setMaxStoreMiB(SE_Set_MaxStore->value());
    for (int i = 0; i < kHighlightCount; ++i)
        edited.setPair(Highlight(i), m_pairs[size_t(i)]);
    (void)edited.write(App::ProgramSettings());
    // accept calls done, which reloads the controls from the settings, so the write has to come
    // first or the edits would be lost.
    accept();
}

void TDlg_Settings::done(int result)
{
    QDialog::done(result);
    ReadColourSettings();
}

bool TDlg_Settings::eventFilter(QObject* watched, QEvent* event)
{
    // A press of any mouse button opens the chooser, and returning true keeps the press from the
    // label. Other events, and presses on other objects, go on to QDialog.
    if (event->type() == QEvent::MouseButtonPress) {
        for (int i = 0; i < kHighlightCount; ++i) {
            if (watched == colourLabels[size_t(i)]) {
                editPair(Highlight(i));
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}
