/*
 * Shows the state of a PortControl and passes clicks back to it. The constructor builds the
 * widgets, connects them and fills them once; after that statusChanged leads to showStatus and
 * ledsChanged to showLeds, which read the values afresh from the control. The status text takes a
 * further step: fitStatus has its port names shortened until the wrapped text fits the label, and
 * does so again when the label is shown or resized. The control is held by reference and must
 * outlive the group.
 */
#include "port/widgets/PortGroup.h"

#include "base/core/Dialogs.h"
#include "port/core/PortControl.h"
#include "port/device/NetPortName.h"
#include "port/device/SerialDevice.h"
#include "port/widgets/Led.h"

// Qt
#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QColor kGreen(0x20, 0xE0, 0x20);
const QColor kYellow(0xFF, 0xE0, 0x20);
const QColor kPurple(0xD0, 0x40, 0xFF);

QLabel* smallLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    // A font of 10 points becomes 8.5.
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    return label;
}

// The status text with the port names in it shortened, all to the same width, as far as
// needed for the whole text to fit into the label.
QString fittedStatus(const QLabel& label, const QString& status, const QStringList& ports)
{
    const QRect box = label.contentsRect();
    const QFontMetrics metrics(label.font());
    // Measured with the label's own alignment and wrapping, so that the result matches what it
    // will draw.
    const int flags = int(label.alignment()) | Qt::TextWordWrap;
    // A word longer than a line is not broken: it would stand out to the right.
    const auto fits = [&](const QString& text) {
        const QRect used = metrics.boundingRect(box, flags, text);
        return used.height() <= box.height() && used.width() <= box.width();
    };
    if (fits(status))
        return status;
    QString text;
    // Each round allows the names one average character less. With a box of 185 pixels and a
    // character of 6, it tries 185, 179, 173 and so on. If no width is enough, the last and
    // shortest text is returned.
    for (int width = box.width(); width > 0; width -= metrics.averageCharWidth()) {
        // Starts from the full status each time, so that a name is not shortened twice.
        text = status;
        qsizetype from = 0;
        for (const QString& port : ports) {
            // The search goes on behind the name replaced last, so a second port with the same or
            // a similar name is not looked for inside the first. The ports must therefore be
            // listed in the order the text names them; an empty or absent one is skipped.
            const qsizetype at = port.isEmpty() ? -1 : text.indexOf(port, from);
            if (at < 0)
                continue;
            const QString shortName = ShortPortName(port, metrics, width);
            text.replace(at, port.size(), shortName);
            from = at + shortName.size();
        }
        if (fits(text))
            break;
    }
    return text;
}

} // namespace

QString ShortPortName(const QString& name, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(name) <= width)
        return name;
    // What tells ports apart is at the end: a device's file name (its folders, such as
    // /dev/serial/by-id/, are alike), a network port's host and port.
    if (const qsizetype scheme = name.indexOf(QLatin1String("://"));
        NetPort::IsNetworkName(name) && scheme >= 0) {
        const QString where = name.mid(scheme + 3);
        if (metrics.horizontalAdvance(where) <= width)
            return where;
        // The last colon is the one before the port number, so colons within the host stay with
        // the host. Here "server:4000" splits into "server" and ":4000".
        const qsizetype colon = where.lastIndexOf(u':');
        const QString port = colon < 0 ? QString() : where.mid(colon);
        const QString host = where.left(colon < 0 ? where.size() : colon);
        // Only the host is cut; the port stays whole. When the port alone is wider than width, the
        // host is given no room and the result may still be too wide.
        return metrics.elidedText(host, Qt::ElideMiddle,
                                  std::max(0, width - metrics.horizontalAdvance(port))) +
               port;
    }
    const qsizetype slash = name.lastIndexOf(u'/');
    // "/dev/serial/by-id/usb-port0" is reduced to "usb-port0", which is cut in the middle only if
    // it is still too wide. A name without a slash is treated as a file name.
    return metrics.elidedText(slash < 0 ? name : name.mid(slash + 1), Qt::ElideMiddle, width);
}

PortGroup::PortGroup(PortControl& control, QAction* settingsAction, QWidget* parent)
    : QGroupBox(QStringLiteral("Komunikace přes RS232"), parent), m_control(control)
{
    setObjectName(QStringLiteral("GroupBox2"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 2, 6, 4);
    row->setSpacing(8);

    auto* connection = new QVBoxLayout;
    connection->setSpacing(1);
    ComOpenedLed = new Led(kGreen, 18, this);
    ComOpenedLed->setObjectName(QStringLiteral("ComOpenedLed"));
    LAB_Led_PortConn = smallLabel(QString(), this);
    LAB_Led_PortConn->setObjectName(QStringLiteral("LAB_Led_PortConn"));
    LAB_Led_PortConn->setAlignment(Qt::AlignHCenter);
    // Keeps the column from growing and shrinking as captions up to this length change.
    LAB_Led_PortConn->setMinimumWidth(
        LAB_Led_PortConn->fontMetrics().horizontalAdvance(QStringLiteral("Otevřen ")));
    for (QWidget* w :
         {static_cast<QWidget*>(ComOpenedLed), static_cast<QWidget*>(LAB_Led_PortConn)})
        w->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so eventFilter catches the mouse button instead.
    LAB_Led_PortConn->installEventFilter(this);
    connection->addStretch();
    connection->addWidget(ComOpenedLed, 0, Qt::AlignHCenter);
    connection->addWidget(LAB_Led_PortConn, 0, Qt::AlignHCenter);
    connection->addStretch();
    row->addLayout(connection);

    // Input lines above, output lines and activity below.
    auto* lines = new QGridLayout;
    lines->setHorizontalSpacing(3);
    lines->setVerticalSpacing(1);
    struct LedSpec
    {
        // A reference to the member pointer: creating the LED through spec.led sets the member
        // itself. Until the loop below has run, these members hold no valid pointer.
        Led*& led;
        const char* name;
        const char* caption;
        QColor colour;
        int row;
        int column;
    };
    const LedSpec specs[] = {
        {LED_CTS, "LED_CTS", "CTS", kYellow, 0, 0}, {LED_DSR, "LED_DSR", "DSR", kYellow, 0, 1},
        {LED_DCD, "LED_DCD", "DCD", kYellow, 0, 2}, {LED_Ring, "LED_Ring", "Ring", kYellow, 0, 3},
        {LED_RTS, "LED_RTS", "RTS", kPurple, 2, 0}, {LED_DTR, "LED_DTR", "DTR", kPurple, 2, 1},
        {LED_Tx, "LED_Tx", "Tx", kGreen, 2, 2},     {LED_Rx, "LED_Rx", "Rx", kGreen, 2, 3},
    };
    for (const LedSpec& spec : specs) {
        spec.led = new Led(spec.colour, 11, this);
        spec.led->setObjectName(QLatin1String(spec.name));
        lines->addWidget(spec.led, spec.row, spec.column, Qt::AlignHCenter);
        // The caption goes in the row under its LED, which is why the LEDs use rows 0 and 2 and
        // leave 1 and 3 free.
        lines->addWidget(smallLabel(QLatin1String(spec.caption), this), spec.row + 1, spec.column,
                         Qt::AlignHCenter);
    }
    row->addLayout(lines);

    // The status text with the settings button below it.
    auto* status = new QVBoxLayout;
    status->setSpacing(1);
    Lab_PortStatus = smallLabel(QString(), this);
    Lab_PortStatus->setObjectName(QStringLiteral("Lab_PortStatus"));
    Lab_PortStatus->setWordWrap(true);
    Lab_PortStatus->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // With a fixed width a long status wraps instead of widening the group.
    Lab_PortStatus->setFixedWidth(185);
    Lab_PortStatus->installEventFilter(this);
    status->addWidget(Lab_PortStatus, 1);
    Butt_Nastaveni = new QPushButton(QStringLiteral("Nastavení"), this);
    Butt_Nastaveni->setObjectName(QStringLiteral("Butt_Nastaveni"));
    Butt_Nastaveni->setToolTip(QStringLiteral("Možnosti nastavení portu"));
    Butt_Nastaveni->setFont(Lab_PortStatus->font());
    Butt_Nastaveni->setFixedHeight(20);
    status->addWidget(Butt_Nastaveni, 0, Qt::AlignRight);
    row->addLayout(status);

    connect(ComOpenedLed, &Led::clicked, &control, &PortControl::ComOpenedLedClick);
    connect(LED_RTS, &Led::clicked, &control, &PortControl::LED_RTSClick);
    connect(LED_DTR, &Led::clicked, &control, &PortControl::LED_DTRClick);
    for (Led* led : {LED_RTS, LED_DTR})
        led->setCursor(Qt::PointingHandCursor);
    connect(Butt_Nastaveni, &QPushButton::clicked, settingsAction, &QAction::trigger);
    connect(&control, &PortControl::statusChanged, this, &PortGroup::showStatus);
    connect(&control, &PortControl::ledsChanged, this, &PortGroup::showLeds);
    // The first display comes from here, as the signals tell of later changes only.
    showStatus();
    showLeds();
}

bool PortGroup::eventFilter(QObject* watched, QEvent* event)
{
    // A left click on the caption does the same as one on the LED beside it, and goes no further.
    if (watched == LAB_Led_PortConn && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        m_control.ComOpenedLedClick();
        return true;
    }
    // Show matters as well as Resize, because fitStatus does not measure a label that is not yet
    // visible. The event still reaches the label.
    if (watched == Lab_PortStatus &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        fitStatus();
    return QGroupBox::eventFilter(watched, event);
}

void PortGroup::showStatus()
{
    LAB_Led_PortConn->setText(m_control.connectionCaption());
    ComOpenedLed->setToolTip(m_control.connectionHint());
    LAB_Led_PortConn->setToolTip(m_control.connectionHint());
    fitStatus();
    showLineHints();
    // The new state shows before anything else happens.
    if (isVisible())
        repaint();
}

void PortGroup::fitStatus()
{
    const QString status = MessageText(m_control.statusText());
    // Measured only once the label has its place.
    const QString shown = Lab_PortStatus->isVisible()
                              ? fittedStatus(*Lab_PortStatus, status, m_control.statusPorts())
                              : status;
    Lab_PortStatus->setText(shown);
    // A status shown in full clears the tooltip that an earlier, shortened one may have left.
    Lab_PortStatus->setToolTip(shown == status ? QString() : status);
}

void PortGroup::showLeds()
{
    // All nine lights are set on each call; setLit ignores those that have not changed.
    const PortControl::Leds& leds = m_control.leds();
    ComOpenedLed->setLit(leds.open);
    LED_CTS->setLit(leds.cts);
    LED_DSR->setLit(leds.dsr);
    LED_DCD->setLit(leds.dcd);
    LED_Ring->setLit(leds.ring);
    LED_RTS->setLit(leds.rts);
    LED_DTR->setLit(leds.dtr);
    LED_Tx->setLit(leds.tx);
    LED_Rx->setLit(leds.rx);
    showLineHints();
}

// Called from both showStatus and showLeds, so the hints are renewed whichever of the two signals
// arrives.
void PortGroup::showLineHints()
{
    LED_RTS->setToolTip(m_control.rtsHint());
    LED_DTR->setToolTip(m_control.dtrHint());
}
