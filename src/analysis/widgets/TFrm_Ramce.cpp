/*
 * Lists the frames of a capture in a table, filters them by protocol, station pair and check, and
 * exports them as CSV. A zero-interval timer drives step, which lets the model scan for about 30
 * ms at a time so the window stays responsive. showList starts or resumes that scan, hideEvent
 * pauses it, and step stops the timer once the model is finished. The combo boxes feed a
 * FrameFilter to the model, and showCounts refreshes the totals, the progress bar and the CSV
 * button after a scan step or a filter change.
 */
#include "analysis/widgets/TFrm_Ramce.h"

#include "base/core/Dialogs.h"
#include "base/core/Errors.h"
#include "capture/core/CaptureStore.h"
#include "capture/core/DataFiles.h"

// Qt
#include <QComboBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The window lists for this long between two paints.
constexpr qint64 kStepMs = 30;

template <typename T> T* named(T* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// "Chyba" frames in red.
class CheckDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.data(FrameTableModel::CheckRole).toInt() == int(FrameCheckResult::Damaged))
            option->palette.setColor(QPalette::Text, Qt::red);
    }
};

} // namespace

TFrm_Ramce::TFrm_Ramce(QWidget* parent, const ProtocolTable& table, const CaptureStore& store,
                       FileDialogs* dialogs)
    : QWidget(parent, Qt::Window), m_table(table), m_store(store), m_dialogs(dialogs),
      m_model(new FrameTableModel(table, store, this)), m_steps(new QTimer(this))
{
    setObjectName(QStringLiteral("Frm_Ramce"));
    setWindowTitle(QStringLiteral("Rámce"));
    auto* column = new QVBoxLayout(this);

    auto* filters = new QHBoxLayout;
    Ramce_Protokol = named(new QComboBox(this), "Ramce_Protokol");
    Ramce_Stanice = named(new QComboBox(this), "Ramce_Stanice");
    Ramce_Kontrola = named(new QComboBox(this), "Ramce_Kontrola");
    // "Všechny" takes index 0, so definition n of the table is item n + 1; protocolChosen and
    // filterChanged subtract 1 again.
    Ramce_Protokol->addItem(QStringLiteral("Všechny"));
    for (const ProtocolDefinition& p : table)
        Ramce_Protokol->addItem(p.name);
    // The order after the first item must match the checks array in filterChanged, which is
    // indexed by position.
    Ramce_Kontrola->addItems({QStringLiteral("Všechny"), QStringLiteral("OK"),
                              QStringLiteral("Chyba"), QStringLiteral("Neznámé")});
    for (QComboBox* box : {Ramce_Protokol, Ramce_Stanice})
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    Ramce_Protokol->setMinimumContentsLength(20);
    Ramce_Stanice->setMinimumContentsLength(24);
    filters->addWidget(new QLabel(QStringLiteral("Protokol:"), this));
    filters->addWidget(Ramce_Protokol);
    filters->addWidget(new QLabel(QStringLiteral("Stanice:"), this));
    filters->addWidget(Ramce_Stanice);
    filters->addWidget(new QLabel(QStringLiteral("Kontrola:"), this));
    filters->addWidget(Ramce_Kontrola);
    filters->addStretch(1);
    column->addLayout(filters);

    Ramce_Seznam = named(new QTableView(this), "Ramce_Seznam");
    Ramce_Seznam->setModel(m_model);
    Ramce_Seznam->setItemDelegate(new CheckDelegate(Ramce_Seznam));
    Ramce_Seznam->setSelectionBehavior(QAbstractItemView::SelectRows);
    Ramce_Seznam->setSelectionMode(QAbstractItemView::SingleSelection);
    Ramce_Seznam->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Ramce_Seznam->setWordWrap(false);
    Ramce_Seznam->verticalHeader()->hide();
    // Rows of one height: the view does not measure a million of them.
    Ramce_Seznam->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Ramce_Seznam->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    Ramce_Seznam->horizontalHeader()->setStretchLastSection(true);
    const auto width = [this](const QString& sample) {
        return fontMetrics().horizontalAdvance(sample) + 16;
    };
    const std::pair<int, QString> widths[] = {
        {FrameTableModel::TimeColumn, QStringLiteral("00:00:00.000")},
        {FrameTableModel::DirectionColumn, QStringLiteral("Směr")},
        {FrameTableModel::RowColumn, QStringLiteral("0000000")},
        {FrameTableModel::ByteColumn, QStringLiteral("Sloupec")},
        {FrameTableModel::LengthColumn, QStringLiteral("Délka")},
        {FrameTableModel::ProtocolColumn, QStringLiteral("Modbus RTU - stanice")},
        {FrameTableModel::SenderColumn, QStringLiteral("Odesílatel__")},
        {FrameTableModel::ReceiverColumn, QStringLiteral("Příjemce____")},
        {FrameTableModel::CheckColumn, QStringLiteral("Neznámé")},
        {FrameTableModel::ReplyColumn, QStringLiteral("Odpověď [ms]")}};
    for (const auto& [section, sample] : widths)
        Ramce_Seznam->setColumnWidth(section, width(sample));
    // Set after setModel, because the header has no sections to hide until a model supplies
    // columns.
    Ramce_Seznam->setColumnHidden(FrameTableModel::ContentColumn, !m_model->hasContent());
    column->addWidget(Ramce_Seznam, 1);

    auto* bottom = new QHBoxLayout;
    Ramce_Pocet = named(new QLabel(this), "Ramce_Pocet");
    Ramce_Prubeh = named(new QProgressBar(this), "Ramce_Prubeh");
    Ramce_Prubeh->setRange(0, 1000);
    Ramce_Prubeh->setTextVisible(false);
    Butt_UlozitCSV = named(new QPushButton(QStringLiteral("Uložit CSV"), this), "Butt_UlozitCSV");
    Butt_Zavrit = named(new QPushButton(QStringLiteral("Zavřít"), this), "Butt_Zavrit");
    bottom->addWidget(Ramce_Pocet, 1);
    bottom->addWidget(Ramce_Prubeh);
    bottom->addWidget(Butt_UlozitCSV);
    bottom->addWidget(Butt_Zavrit);
    column->addLayout(bottom);
    resize(1100, 460);

    // With an interval of 0 the timer fires once the event loop has handled its waiting events, so
    // paints and clicks get in between steps.
    m_steps->setInterval(0);
    connect(m_steps, &QTimer::timeout, this, &TFrm_Ramce::step);
    // activated comes from the user's choice and not from code that fills a box, so rebuilding the
    // station list in protocolChosen does not call filterChanged halfway.
    connect(Ramce_Protokol, &QComboBox::activated, this, &TFrm_Ramce::protocolChosen);
    connect(Ramce_Stanice, &QComboBox::activated, this, &TFrm_Ramce::filterChanged);
    connect(Ramce_Kontrola, &QComboBox::activated, this, &TFrm_Ramce::filterChanged);
    const auto choose = [this](const QModelIndex& index) {
        if (index.isValid()) {
            const auto [row, byte] = m_model->firstByte(index.row());
            Q_EMIT frameChosen(row, byte);
        }
    };
    connect(Ramce_Seznam, &QAbstractItemView::clicked, this, choose);
    connect(Ramce_Seznam, &QAbstractItemView::activated, this, choose);
    connect(Butt_UlozitCSV, &QPushButton::clicked, this, &TFrm_Ramce::saveCsv);
    connect(Butt_Zavrit, &QPushButton::clicked, this, &QWidget::close);
    protocolChosen();
}

void TFrm_Ramce::showList()
{
    show();
    raise();
    activateWindow();
    // A listing that is still current is kept: a finished one is shown as it is, and an
    // interrupted one goes on where hideEvent paused it.
    if (!m_listed || !m_model->current()) {
        m_model->restart();
        m_listed = true;
    }
    if (!m_model->finished())
        m_steps->start();
    showCounts();
}

void TFrm_Ramce::hideEvent(QHideEvent* event)
{
    m_steps->stop();
    QWidget::hideEvent(event);
}

void TFrm_Ramce::step()
{
    if (!m_model->current())
        m_model->restart(); // the capture changed under the listing
    QElapsedTimer clock;
    clock.start();
    // scan runs before the clock is checked, so a step handles at least one chunk however slow it
    // is. With chunks of 12 ms it stops after the third, at 36 ms.
    while (!m_model->scan(Analysis::FrameList::kChunkRows) && clock.elapsed() < kStepMs) {
    }
    if (m_model->finished())
        m_steps->stop();
    showCounts();
}

void TFrm_Ramce::protocolChosen()
{
    // Station pairs belong to one protocol, so the list is rebuilt. The first item added to an
    // empty box becomes current, which puts the choice back to "Všechny".
    Ramce_Stanice->clear();
    Ramce_Stanice->addItem(QStringLiteral("Všechny"));
    const qsizetype protocol = Ramce_Protokol->currentIndex() - 1;
    if (protocol >= 0 && protocol < m_table.size()) {
        for (const StationPair& q : m_table[protocol].pairs)
            Ramce_Stanice->addItem(q.itemText());
    }
    Ramce_Stanice->setEnabled(protocol >= 0);
    filterChanged();
}

void TFrm_Ramce::filterChanged()
{
    FrameFilter filter;
    filter.protocol = Ramce_Protokol->currentIndex() - 1;
    // A pair index has meaning within one protocol, so it is -1 while all protocols are listed.
    // The third protocol, at combo index 3, gives protocol 2.
    filter.pair = filter.protocol >= 0 ? Ramce_Stanice->currentIndex() - 1 : -1;
    const int check = Ramce_Kontrola->currentIndex();
    // "Všechny" leaves filter.check empty; index 2, "Chyba", picks checks[1], which is Damaged.
    if (check > 0) {
        const FrameCheckResult checks[] = {FrameCheckResult::Ok, FrameCheckResult::Damaged,
                                           FrameCheckResult::Unknown};
        filter.check = checks[check - 1];
    }
    m_model->setFilter(filter);
    showCounts();
}

void TFrm_Ramce::showCounts()
{
    QString text = QStringLiteral("Rámců: %1, chybných: %2")
                       .arg(m_model->shownFrames())
                       .arg(m_model->shownErrors());
    const FrameFilter& f = m_model->filter();
    // The totals over all frames are added when a protocol or check narrows the list; a station
    // needs a protocol, so it has no test of its own.
    if (f.protocol >= 0 || f.check)
        text += QStringLiteral(" (celkem %1, chybných %2)")
                    .arg(m_model->allFrames())
                    .arg(m_model->allErrors());
    Ramce_Pocet->setText(text);
    const qint64 rows = m_model->storedRows();
    // Progress in thousandths: 250,000 of 1,000,000 rows gives 250. An empty store shows a full
    // bar, which also avoids a division by zero.
    Ramce_Prubeh->setValue(rows > 0 ? int(m_model->rowsScanned() * 1000 / rows) : 1000);
    // An unfinished listing would give an incomplete CSV, so saving waits for the end of the scan.
    Butt_UlozitCSV->setEnabled(m_listed && m_model->finished());
}

void TFrm_Ramce::saveCsv()
{
    if (!m_dialogs)
        return;
    const QString fileName =
        m_dialogs->saveFileName(QStringLiteral("Zadejte soubor, do kterého se mají uložit rámce"),
                                QStringLiteral("Soubory CSV (*.CSV)|*.CSV"), QStringLiteral("CSV"));
    if (fileName.isEmpty())
        return;
    try {
        // The model writes the file's contents through the callback. A SerScopeError is caught
        // here and shown as a message, so it does not leave the slot.
        WriteFromStoreAtomically(m_store, fileName,
                                 [&](QIODevice& out) { m_model->writeCsv(out, fileName); });
    } catch (const SerScopeError&) {
        MessageDialog(QStringLiteral("Rámce se nepodařilo uložit do: ") + fileName, MsgKind::Error,
                      mbOk);
    }
}
