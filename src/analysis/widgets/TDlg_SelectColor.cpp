/*
 * Turns mouse presses on a colour grid into a font and brush pair and previews that pair on a
 * label. A press goes from mousePressEvent through indexAt to setChoices, whose changed signal
 * makes the dialog's updatePreview copy the chosen palette colours into m_result and repaint the
 * label. choose wraps this in a modal run: preset loads the starting pair, and m_result is handed
 * back on acceptance.
 */
#include "analysis/widgets/TDlg_SelectColor.h"

// Qt
#include <QDialogButtonBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QColor ToQColor(ColourValue c)
{
    return QColor(ColourToRgb(c));
}

} // namespace

void ShowPair(QLabel* label, const ColourPair& pair)
{
    // A label does not fill its background by default, and without this the Window colour of the
    // pair would not show.
    label->setAutoFillBackground(true);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, ToQColor(pair.font));
    p.setColor(QPalette::Window, ToQColor(pair.brush));
    label->setPalette(p);
}

ColourGrid::ColourGrid(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("GRID_Colors"));
    setMinimumSize(sizeHint());
}

void ColourGrid::setChoices(int fontIndex, int brushIndex)
{
    m_font = fontIndex;
    m_brush = brushIndex;
    update();
    Q_EMIT changed();
}

QRect ColourGrid::cellRect(int index) const
{
    // Integer division can leave up to three pixels at the right and bottom edges outside the
    // cells, where indexAt gives -1. At 136 x 104 a cell is 34 x 26, so index 6 (column 2, row 1)
    // starts at (68, 26).
    const int w = width() / 4;
    const int h = height() / 4;
    return QRect((index % 4) * w, (index / 4) * h, w, h);
}

int ColourGrid::indexAt(const QPoint& point) const
{
    for (int i = 0; i < ColourPalette::kSize; ++i) {
        if (cellRect(i).contains(point))
            return i;
    }
    return -1;
}

void ColourGrid::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    for (int i = 0; i < ColourPalette::kSize; ++i) {
        const QRect r = cellRect(i).adjusted(1, 1, -1, -1);
        const QColor c = ToQColor(ColourPalette::At(i));
        p.fillRect(r, c);
        p.setPen(Qt::black);
        // QPainter's one-pixel outline reaches one pixel past the rectangle's width and height, so
        // the frame is drawn one smaller to stay inside the fill.
        p.drawRect(r.adjusted(0, 0, -1, -1));
        QString mark;
        if (i == m_font)
            mark += u'T';
        if (i == m_brush)
            mark += u'P';
        if (!mark.isEmpty()) {
            // White letters on a dark cell and black ones on a light cell: a grey value of 127
            // still gives white, 128 gives black.
            p.setPen(qGray(c.rgb()) < 128 ? Qt::white : Qt::black);
            QFont f = font();
            f.setBold(true);
            p.setFont(f);
            p.drawText(r, Qt::AlignCenter, mark);
        }
    }
}

void ColourGrid::mousePressEvent(QMouseEvent* event)
{
    const int index = indexAt(event->position().toPoint());
    if (index < 0)
        return;
    if (event->button() == Qt::LeftButton)
        setChoices(index, m_brush);
    else if (event->button() == Qt::RightButton)
        setChoices(m_font, index);
}

TDlg_SelectColor::TDlg_SelectColor(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Dlg_SelectColor"));
    setWindowTitle(QStringLiteral("Dlg_SelectColor"));
    auto* column = new QVBoxLayout(this);
    GRID_Colors = new ColourGrid(this);
    column->addWidget(GRID_Colors);
    column->addWidget(new QLabel(QStringLiteral("Barva písma = levé tlačítko myši"), this));
    column->addWidget(new QLabel(QStringLiteral("Barva pozadí = pravé tlačítko myši"), this));
    LAB_ColorVysledek = new QLabel(QStringLiteral("Toto je výsledná kombinace barev."), this);
    LAB_ColorVysledek->setObjectName(QStringLiteral("LAB_ColorVysledek"));
    LAB_ColorVysledek->setAlignment(Qt::AlignCenter);
    LAB_ColorVysledek->setMinimumHeight(28);
    column->addWidget(LAB_ColorVysledek);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Storno"), QDialogButtonBox::RejectRole);
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(GRID_Colors, &ColourGrid::changed, this, &TDlg_SelectColor::updatePreview);
}

void TDlg_SelectColor::preset(const ColourPair& pair)
{
    m_result = pair;
    // A colour outside the palette keeps its value until the user picks another.
    GRID_Colors->blockSignals(true);
    // The signal is blocked here, so updatePreview does not run and the label is painted from
    // m_result below.
    GRID_Colors->setChoices(ColourPalette::IndexOf(pair.font).value_or(-1),
                            ColourPalette::IndexOf(pair.brush).value_or(-1));
    GRID_Colors->blockSignals(false);
    ShowPair(LAB_ColorVysledek, m_result);
}

void TDlg_SelectColor::updatePreview()
{
    // An index of -1 leaves that half of m_result as preset stored it. Picking just a font at
    // index 3 thus keeps a brush from outside the palette.
    if (GRID_Colors->fontIndex() >= 0)
        m_result.font = ColourPalette::At(GRID_Colors->fontIndex());
    if (GRID_Colors->brushIndex() >= 0)
        m_result.brush = ColourPalette::At(GRID_Colors->brushIndex());
    ShowPair(LAB_ColorVysledek, m_result);
}

std::optional<ColourPair> TDlg_SelectColor::choose(const ColourPair& pair)
{
    preset(pair);
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return m_result;
}
