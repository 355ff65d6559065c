/*
 * Builds and fills the panel that describes the byte under the cursor: the decoded frame around
 * it, its value in several notations and its distance from the row start, block start and mark.
 * The constructor creates the labels with placeholder texts, sorts them into three group boxes and
 * fixes the widths of two of them. Afterwards show() writes a complete set of values and passes
 * the frame part to showFrame(). The frame's content is kept whole in m_content, because its label
 * holds a version cut to the current width that is made anew on every resize. A click on the mark
 * distance leaves the panel as the offsetClicked signal.
 */
#include "analysis/widgets/PausedPanel.h"

#include "base/core/Conversions.h"
#include "capture/widgets/CellPainter.h"

// Qt
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
// std
#include <algorithm>

namespace {

// How a value looks: gray for a missing or unknown one, black for a plain one, bold for emphasis,
// with red kept for a failed check.
enum class Look
{
    Gray,
    Black,
    BlackBold,
    RedBold
};

// Sets text, weight and colour together, so a label reused for the next frame keeps nothing of its
// former look: after a red bold "Chyba", a gray "Neznámé" also loses the bold.
void SetLook(QLabel* label, const QString& text, Look look)
{
    label->setText(text);
    QFont f = label->font();
    f.setBold(look == Look::BlackBold || look == Look::RedBold);
    label->setFont(f);
    const char* colour = look == Look::Gray ? "gray" : look == Look::RedBold ? "red" : "black";
    label->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(colour)));
}

// The object name lets the label be found with findChild. Text interaction is off, so the label
// does not take mouse input for selecting text.
QLabel* Value(QWidget* parent, const char* name, const QString& text, bool bold)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    QFont f = label->font();
    f.setBold(bold);
    label->setFont(f);
    return label;
}

// Lays out captions on the left and values on the right, one row per entry. The value labels come
// in with another parent; adding them to the grid moves them into the box, which then owns them.
QGroupBox* Group(QWidget* parent, const QString& caption,
                 const QList<std::pair<QString, QLabel*>>& rows)
{
    auto* box = new QGroupBox(caption, parent);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(3, 2, 3, 2);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(0);
    for (int i = 0; i < rows.size(); ++i) {
        // A caption without a value (a heading line) spans both columns.
        if (rows[i].second) {
            grid->addWidget(new QLabel(rows[i].first, box), i, 0, Qt::AlignRight);
            grid->addWidget(rows[i].second, i, 1);
        } else {
            grid->addWidget(new QLabel(rows[i].first, box), i, 0, 1, 2);
        }
    }
    grid->setColumnStretch(1, 1);
    return box;
}

} // namespace

PausedPanel::PausedPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PausedPanel"));
    // The panel shares the upper panel with the port group: at the window's first size it is
    // about 466 pixels wide and 93 high. A smaller text than the port group's, narrow margins
    // and the two right groups at the width of their captions leave the protocol group room for
    // its caption and a name such as "Modbus RTU - stanice 1", and five rows.
    QFont small = font();
    // Set before any label exists, because Value() copies the font a label inherits. A 10 point
    // font becomes 7.7 points.
    small.setPointSizeF(small.pointSizeF() * 0.77);
    setFont(small);
    AddrPair_ProtocolTxt = Value(this, "AddrPair_ProtocolTxt", {}, false);
    AddrPair_SndrTxt = Value(this, "AddrPair_SndrTxt", {}, false);
    AddrPair_RcvrTxt = Value(this, "AddrPair_RcvrTxt", {}, false);
    AddrPair_CRC = Value(this, "AddrPair_CRC", {}, false);
    AddrPair_Obsah = Value(this, "AddrPair_Obsah", {}, false);
    // With the width ignored, a long content text cannot widen the panel, and setting the cut text
    // during a resize does not ask the layout for another width.
    AddrPair_Obsah->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    AddrPair_Obsah->installEventFilter(this); // cut again to its width
    for (QLabel* l : {AddrPair_ProtocolTxt, AddrPair_SndrTxt, AddrPair_RcvrTxt})
        SetLook(l, QStringLiteral("Nenalezen"), Look::Gray);
    SetLook(AddrPair_CRC, QStringLiteral("OK"), Look::Gray);

    HVB_HEX = Value(this, "HVB_HEX", QStringLiteral("00"), true);
    HVB_DEC = Value(this, "HVB_DEC", QStringLiteral("0"), true);
    HVB_BIN = Value(this, "HVB_BIN", QStringLiteral("00000000"), true);
    HVB_ASC = Value(this, "HVB_ASC", QStringLiteral("A"), true);
    // The character gets a font of its own in place of the one from Value(), so size and bold have
    // to be set again. The style hint asks for another monospaced font where the named one is not
    // installed.
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPointSizeF(small.pointSizeF());
    mono.setBold(true);
    HVB_ASC->setFont(mono);

    LAB_KurzorJeNaBytuOdZacBlok =
        Value(this, "LAB_KurzorJeNaBytuOdZacBlok", QStringLiteral("0"), true);
    LAB_KurzorJeNaBytuOdZacRad =
        Value(this, "LAB_KurzorJeNaBytuOdZacRad", QStringLiteral("0"), true);
    LAB_Offset = Value(this, "LAB_Offset", QStringLiteral("nezadáno"), false);
    QFont link = LAB_Offset->font();
    link.setUnderline(true);
    LAB_Offset->setFont(link);
    LAB_Offset->setStyleSheet(QStringLiteral("color: blue;"));
    LAB_Offset->setCursor(Qt::PointingHandCursor);
    // The label only looks like a link; its text holds no anchor, so the click is picked up in
    // eventFilter().
    LAB_Offset->installEventFilter(this);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    QGroupBox* protocol = Group(this, QStringLiteral("Zobrazení komunikačního protokolu"),
                                {{QStringLiteral("Protokol:"), AddrPair_ProtocolTxt},
                                 {QStringLiteral("Odesílatel:"), AddrPair_SndrTxt},
                                 {QStringLiteral("Příjemce:"), AddrPair_RcvrTxt},
                                 {QStringLiteral("CRC:"), AddrPair_CRC},
                                 {QStringLiteral("Obsah:"), AddrPair_Obsah}});
    QGroupBox* value = Group(this, QStringLiteral("Hodnota vybraného bytu"),
                             {{QStringLiteral("HEX:"), HVB_HEX},
                              {QStringLiteral("DEC:"), HVB_DEC},
                              {QStringLiteral("BIN:"), HVB_BIN},
                              {QStringLiteral("ASC:"), HVB_ASC}});
    QGroupBox* counts = Group(this, QStringLiteral("Počítání bytů"),
                              {{QStringLiteral("Kurzor je na bytu č."), nullptr},
                               {QStringLiteral("od začátku bloku:"), LAB_KurzorJeNaBytuOdZacBlok},
                               {QStringLiteral("od začátku řádku:"), LAB_KurzorJeNaBytuOdZacRad},
                               {QStringLiteral("od značky:"), LAB_Offset}});
    // The byte's value and the counts keep the width they need; the protocol's names take
    // what is left (a long name is cut, its whole text is the label's tooltip).
    // The style reserves more room beside a title than it draws in: a box is as wide as its
    // title or its rows.
    for (QGroupBox* box : {value, counts}) {
        // Measured once, after the rows are in and with the starting texts in the labels; later
        // values do not change the width. With a size hint of 80 and a title of 90 pixels, the box
        // becomes 98 wide.
        box->setFixedWidth(std::max(box->sizeHint().width(),
                                    box->fontMetrics().horizontalAdvance(box->title()) + 8));
    }
    // The ignored width together with the stretch of 1 below gives this box just the space the two
    // fixed boxes leave, however long its names are.
    protocol->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(protocol, 1);
    row->addWidget(value);
    row->addWidget(counts);
}

void PausedPanel::show(const InspectorValues& values)
{
    HVB_HEX->setText(values.hex);
    HVB_DEC->setText(values.dec);
    HVB_BIN->setText(values.bin);
    QString asc = values.asc;
    for (QChar& c : asc) {
        // Control codes would draw nothing useful, so they are exchanged first: 0x0D goes through
        // VisibleChar, while "A" (0x41) stays as it is.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = Conv::VisibleChar(char(c.unicode()));
    }
    // Looks at the text after the exchange above; an empty label means there is no special name,
    // and the character itself is shown.
    const QString label = ControlLabel(asc);
    HVB_ASC->setText(label.isEmpty() ? asc : label);
    LAB_KurzorJeNaBytuOdZacRad->setText(values.rowPosition);
    LAB_KurzorJeNaBytuOdZacBlok->setText(values.blockPosition);
    LAB_Offset->setText(values.markDistance);
    showFrame(values.frame);
}

void PausedPanel::showFrame(const std::optional<DecodedFrame>& frame)
{
    // Has to be set before showContent(), which reads it. Without a frame it becomes empty, which
    // clears both the old content and its tooltip.
    m_content = frame ? frame->content : QString();
    showContent();
    if (!frame) {
        for (QLabel* l : {AddrPair_ProtocolTxt, AddrPair_SndrTxt, AddrPair_RcvrTxt}) {
            SetLook(l, QStringLiteral("Nenalezen"), Look::Gray);
            l->setToolTip({});
        }
        SetLook(AddrPair_CRC, QStringLiteral("Neznámé"), Look::Gray);
        return;
    }
    SetLook(AddrPair_ProtocolTxt, frame->protocol, Look::Black);
    SetLook(AddrPair_SndrTxt, frame->sender, Look::BlackBold);
    SetLook(AddrPair_RcvrTxt, frame->receiver, Look::BlackBold);
    // The tooltips repeat the whole names, which the box may be too narrow to show; this has to
    // come after the new texts are set.
    for (QLabel* l : {AddrPair_ProtocolTxt, AddrPair_SndrTxt, AddrPair_RcvrTxt})
        l->setToolTip(l->text());
    // The check result counts only with extended information: a frame whose check is Ok but which
    // lacks that information still shows the gray "Neznámé".
    const DecodedFrame::Check check =
        frame->extendedInfo ? frame->check : DecodedFrame::Check::Unknown;
    switch (check) {
    case DecodedFrame::Check::Ok:
        SetLook(AddrPair_CRC, QStringLiteral("OK"), Look::Black);
        break;
    case DecodedFrame::Check::Error:
        SetLook(AddrPair_CRC, QStringLiteral("Chyba"), Look::RedBold);
        break;
    case DecodedFrame::Check::Unknown:
        SetLook(AddrPair_CRC, QStringLiteral("Neznámé"), Look::Gray);
        break;
    }
}

void PausedPanel::showContent()
{
    // Cuts from the stored whole text and not from what the label shows, so a wider label gets
    // back the characters a narrow one lost.
    AddrPair_Obsah->setText(AddrPair_Obsah->fontMetrics().elidedText(m_content, Qt::ElideRight,
                                                                     AddrPair_Obsah->width()));
    AddrPair_Obsah->setToolTip(m_content);
}

bool PausedPanel::eventFilter(QObject* watched, QEvent* event)
{
    // Covers the first layout as well as later size changes; the event still goes on to the label.
    if (watched == AddrPair_Obsah && event->type() == QEvent::Resize)
        showContent();
    // Only the left button counts, and its press is consumed here; other buttons take the normal
    // path.
    if (watched == LAB_Offset && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        Q_EMIT offsetClicked();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
