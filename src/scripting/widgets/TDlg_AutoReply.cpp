/*
 * Shows the reply rows in an editable table and hands them back, once checked, through
 * saveRequested; it does no file access itself. The table is the only store of the edits:
 * setRows() fills it through addRow(), and rows() reads it back cell by cell for saving and for
 * moving a row. Both sides rely on the same layout, with text items for pattern and reply, a spin
 * box for the delay and wrapped check boxes for the two switches.
 */
#include "scripting/widgets/TDlg_AutoReply.h"

#include "base/core/Dialogs.h"

// Qt
#include <QBoxLayout>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

namespace {

// The order must match that of the header labels in the constructor; ColumnCount stays last so
// that it equals the number of columns.
enum Column
{
    PatternColumn,
    ReplyColumn,
    DelayColumn,
    InBlockColumn,
    EnabledColumn,
    ColumnCount
};

QCheckBox* checkAt(const QTableWidget* table, int row, int column)
{
    // The cell's widget is the wrapper made by centredCheck(), so the box has to be looked up
    // inside it; a cell without such a wrapper would give a null pointer here.
    return table->cellWidget(row, column)->findChild<QCheckBox*>();
}

// A check box centred in its cell.
QWidget* centredCheck(bool on)
{
    auto* cell = new QWidget;
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* box = new QCheckBox(cell);
    box->setChecked(on);
    layout->addWidget(box, 0, Qt::AlignCenter);
    return cell;
}

} // namespace

TDlg_AutoReply::TDlg_AutoReply(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Dlg_AutoReply"));
    setModal(false);
    resize(760, 360);
    auto* column = new QVBoxLayout(this);
    auto* hint = new QLabel(
        QStringLiteral("Když přijatý blok odpovídá vzoru (celý blok, nebo se zaškrtnutým „v bloku“ "
                       "kdekoli v něm), odešle se po zpoždění odpověď; platí první vyhovující "
                       "řádek. Vzor: hex, „??“ za libovolný bajt. Odpověď: hex, na konci může "
                       "být CRC16 nebo SUM8."),
        this);
    hint->setWordWrap(true);
    column->addWidget(hint);
    Table = new QTableWidget(0, ColumnCount, this);
    Table->setObjectName(QStringLiteral("Table"));
    Table->setHorizontalHeaderLabels({QStringLiteral("Přijatý vzor"), QStringLiteral("Odpověď"),
                                      QStringLiteral("Zpoždění [ms]"), QStringLiteral("v bloku"),
                                      QStringLiteral("Zapnuto")});
    Table->horizontalHeader()->setSectionResizeMode(PatternColumn, QHeaderView::Stretch);
    Table->horizontalHeader()->setSectionResizeMode(ReplyColumn, QHeaderView::Stretch);
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->setSelectionMode(QAbstractItemView::SingleSelection);
    column->addWidget(Table, 1);

    auto* buttons = new QHBoxLayout;
    const auto button = [this, buttons](const QString& caption, const char* name) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        // In a dialog push buttons are auto-default, so without this the Enter key could press one
        // of them while the user is editing.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    connect(button(QStringLiteral("Přidat řádek"), "Butt_Pridat"), &QPushButton::clicked, this,
            [this] { addRow({}); });
    connect(button(QStringLiteral("Odebrat řádek"), "Butt_Odebrat"), &QPushButton::clicked, this,
            [this] {
                // The current row is -1 when no row is current, as in an empty table.
                if (Table->currentRow() >= 0)
                    Table->removeRow(Table->currentRow());
            });
    connect(button(QStringLiteral("Nahoru"), "Butt_Nahoru"), &QPushButton::clicked, this,
            [this] { moveRow(-1); });
    connect(button(QStringLiteral("Dolů"), "Butt_Dolu"), &QPushButton::clicked, this,
            [this] { moveRow(1); });
    buttons->addStretch(1);
    connect(button(QStringLiteral("Uložit"), "Butt_Ulozit"), &QPushButton::clicked, this,
            &TDlg_AutoReply::save);
    // Hiding leaves the table as it is, so edits last until setRows() is called again.
    connect(button(QStringLiteral("Zavřít"), "Butt_Zavrit"), &QPushButton::clicked, this,
            &QDialog::hide);
    column->addLayout(buttons);
}

void TDlg_AutoReply::setRows(const QString& profile, const QList<AutoReplyRow>& rows)
{
    setWindowTitle(QStringLiteral("Automatické odpovědi – ") + profile);
    Table->setRowCount(0);
    for (const AutoReplyRow& row : rows)
        addRow(row);
}

// Appends one row and makes it current. The table takes ownership of the items and cell widgets,
// and each cell must be filled, because rows() reads them without null checks.
void TDlg_AutoReply::addRow(const AutoReplyRow& row)
{
    const int r = Table->rowCount();
    Table->insertRow(r);
    Table->setItem(r, PatternColumn, new QTableWidgetItem(row.pattern));
    Table->setItem(r, ReplyColumn, new QTableWidgetItem(row.reply));
    auto* delay = new QSpinBox;
    // The range has to come before the value: a new spin box allows 0-99, so a delay of 500 set
    // first would be cut to 99.
    delay->setRange(0, AutoReplyRow::MaxDelayMs);
    delay->setValue(row.delayMs);
    Table->setCellWidget(r, DelayColumn, delay);
    Table->setCellWidget(r, InBlockColumn, centredCheck(row.inBlock));
    Table->setCellWidget(r, EnabledColumn, centredCheck(row.enabled));
    Table->setCurrentCell(r, PatternColumn);
}

QList<AutoReplyRow> TDlg_AutoReply::rows() const
{
    QList<AutoReplyRow> out;
    for (int r = 0; r < Table->rowCount(); ++r) {
        AutoReplyRow row;
        row.pattern = Table->item(r, PatternColumn)->text().trimmed();
        row.reply = Table->item(r, ReplyColumn)->text().trimmed();
        row.delayMs = static_cast<QSpinBox*>(Table->cellWidget(r, DelayColumn))->value();
        row.inBlock = checkAt(Table, r, InBlockColumn)->isChecked();
        row.enabled = checkAt(Table, r, EnabledColumn)->isChecked();
        out.append(row);
    }
    return out;
}

void TDlg_AutoReply::moveRow(int by)
{
    // With no current row, from is -1 and a move down gives 0, a valid index, so from is tested on
    // its own. Moves past either end do nothing.
    const int from = Table->currentRow();
    const int to = from + by;
    if (from < 0 || to < 0 || to >= Table->rowCount())
        return;
    // The rows are read out, reordered and built again, because the delay and the switches live in
    // cell widgets, not in items that could be moved.
    QList<AutoReplyRow> all = rows();
    all.move(from, to);
    Table->setRowCount(0);
    for (const AutoReplyRow& row : std::as_const(all))
        addRow(row);
    // addRow() left the last row current; going back to the moved one lets repeated clicks carry
    // the same row on.
    Table->setCurrentCell(to, PatternColumn);
}

void TDlg_AutoReply::save()
{
    const QList<AutoReplyRow> all = rows();
    // All rows are checked before anything is emitted, so one wrong row holds back the whole save.
    // The message counts from 1, so index 0 is shown as row 1, and the first wrong row becomes
    // current.
    for (int r = 0; r < all.size(); ++r) {
        if (const QString error = AutoReply::RowError(all[r]); !error.isEmpty()) {
            MessageDialog(QStringLiteral("Řádek %1: %2").arg(r + 1).arg(error), MsgKind::Error,
                          mbOk);
            Table->setCurrentCell(r, PatternColumn);
            return;
        }
    }
    Q_EMIT saveRequested(all);
}
