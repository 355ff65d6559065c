/*
 * Shows the waiting state held by SendRestrictions and decides nothing itself. Each changed signal
 * runs showState(), which copies the state into the labels, the countdown and the texts and also
 * shows or hides the window. The buttons call SendRestrictions directly, and closing the window is
 * passed on to it too, so the window goes away only when the state says so. The animation has its
 * own timer, started by the animationRestart signal and stopped by hiding.
 */
#include "port/widgets/TDlg_NelzeVyslat.h"

#include "port/core/SendRestrictions.h"

// Qt
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A ring of dots with one highlighted dot running round while shown.
class WaitAnimation : public QWidget
{
public:
    // Both the dots drawn and the frames of one turn: 12 dots stand 30 degrees apart, and at 80 ms
    // a frame one turn takes 960 ms.
    static constexpr int Dots = 12;

    explicit WaitAnimation(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(40, 40);
        m_timer.setInterval(80);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_frame = (m_frame + 1) % Dots;
            update();
        });
    }
    // Showing the widget does not start the timer, and hiding stops it, so this has to be called
    // for each new wait. A call made before the widget is shown still counts.
    void restart()
    {
        m_frame = 0;
        m_timer.start();
        update();
    }

protected:
    void hideEvent(QHideEvent*) override { m_timer.stop(); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(width() / 2.0, height() / 2.0);
        for (int i = 0; i < Dots; ++i) {
            // Adding Dots keeps the remainder from being negative. In frame 2, dot 2 has age 0 and
            // is opaque, dot 1 has age 1 and is slightly paler, and dot 5 has age (2 - 5 + 12) %
            // 12 = 9 and an alpha of 0.25, so a fading tail follows the highlight.
            const int age = (m_frame - i + Dots) % Dots;
            QColor c = palette().color(QPalette::Highlight);
            c.setAlphaF(1.0 - age / double(Dots));
            p.setBrush(c);
            p.setPen(Qt::NoPen);
            // The rotation is undone after each dot. Otherwise the angles would add up and the
            // dots would not be evenly spaced.
            p.save();
            p.rotate(i * 360.0 / Dots);
            // Drawn 14 above the centre with radius 3, a dot reaches 17 from the centre and stays
            // inside the 20 that half the widget offers.
            p.drawEllipse(QPointF(0, -14), 3, 3);
            p.restore();
        }
    }

private:
    QTimer m_timer;
    int m_frame = 0;
};

// The colour is picked by the number of the line, so the colours must stand in the order of
// ModemLine; at() throws for a number outside the array.
QLabel* lineLabel(ModemLine line, QWidget* parent)
{
    static const std::array<QColor, ModemLineCount> colours{
        QColor(0x80, 0, 0), QColor(0, 0x80, 0), QColor(0x80, 0x80, 0), QColor(0, 0, 0x80)};
    auto* label = new QLabel(LineName(line), parent);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colours.at(size_t(line)));
    label->setPalette(pal);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

void setUnderline(QPushButton* button, bool on)
{
    QFont font = button->font();
    font.setUnderline(on);
    button->setFont(font);
}

} // namespace

TDlg_NelzeVyslat::TDlg_NelzeVyslat(SendRestrictions& restrictions, QWidget* parent)
    : QDialog(parent), m_restrictions(restrictions)
{
    setObjectName(QStringLiteral("TDlg_NelzeVyslat"));
    setWindowTitle(QStringLiteral("Omezení vysílání, čeká se na změnu některých signálů"));
    setModal(false);

    auto* rows = new QGridLayout;
    static const std::array<QString, 3> captions{QStringLiteral("Nelze vysílat při:"),
                                                 QStringLiteral("Lze vysílat jen při:"),
                                                 QStringLiteral("A jsou aktivní tyto signály:")};
    for (int r = 0; r < 3; ++r) {
        rows->addWidget(new QLabel(captions.at(size_t(r)), this), r, 0);
        for (int i = 0; i < ModemLineCount; ++i) {
            QLabel* label = lineLabel(ModemLine(i), this);
            // showState() finds the labels by the same indexes: row 0 for blocking lines, 1 for
            // required lines, 2 for active lines. A row has room for four labels and the index is
            // not checked, so ModemLineCount must not exceed four.
            LineLabels[size_t(r)][size_t(i)] = label;
            // The place of a hidden label stays empty.
            QSizePolicy policy = label->sizePolicy();
            policy.setRetainSizeWhenHidden(true);
            label->setSizePolicy(policy);
            rows->addWidget(label, r, i + 1);
        }
    }
    // The local pointer keeps the real type, which the connection to restart() below needs; the
    // member is a plain QWidget.
    auto* animation = new WaitAnimation(this);
    Animation = animation;
    auto* top = new QHBoxLayout;
    top->addLayout(rows);
    top->addStretch();
    top->addWidget(Animation);

    LAB_PoUplynTimeoutu = new QLabel(this);
    LAB_PoUplynTimeoutu->setObjectName(QStringLiteral("LAB_PoUplynTimeoutu"));
    auto* after = new QHBoxLayout;
    after->addWidget(new QLabel(QStringLiteral("Po uplynutí timeoutu se provede:"), this));
    after->addWidget(LAB_PoUplynTimeoutu, 1);

    PROGR_OmezTimeOut = new QProgressBar(this);
    PROGR_OmezTimeOut->setObjectName(QStringLiteral("PROGR_OmezTimeOut"));
    PROGR_OmezTimeOut->setTextVisible(false);
    LAB_OmezTimeOut = new QLabel(RemainingText(0), this);
    LAB_OmezTimeOut->setObjectName(QStringLiteral("LAB_OmezTimeOut"));
    auto* countdown = new QHBoxLayout;
    countdown->addWidget(PROGR_OmezTimeOut, 1);
    countdown->addWidget(LAB_OmezTimeOut);

    TextKOdeslHEX = new QLineEdit(this);
    TextKOdeslHEX->setObjectName(QStringLiteral("TextKOdeslHEX"));
    TextKOdeslASC = new QLineEdit(this);
    TextKOdeslASC->setObjectName(QStringLiteral("TextKOdeslASC"));
    auto* texts = new QGridLayout;
    texts->addWidget(new QLabel(QStringLiteral("Text k odeslání HEX:"), this), 0, 0);
    texts->addWidget(TextKOdeslHEX, 0, 1);
    texts->addWidget(new QLabel(QStringLiteral("Text k odeslání ASCII:"), this), 1, 0);
    texts->addWidget(TextKOdeslASC, 1, 1);
    for (QLineEdit* edit : {TextKOdeslHEX, TextKOdeslASC})
        edit->setReadOnly(true);

    Butt_IgnorovatAVyslat = new QPushButton(QStringLiteral("Ignorovat a vyslat"), this);
    Butt_IgnorovatAVyslat->setObjectName(QStringLiteral("Butt_IgnorovatAVyslat"));
    Butt_ZrusitTimeout = new QPushButton(QStringLiteral("Zrušit timeout"), this);
    Butt_ZrusitTimeout->setObjectName(QStringLiteral("Butt_ZrusitTimeout"));
    Butt_ZavritAZrusit = new QPushButton(QStringLiteral("Zavřít a zrušit"), this);
    Butt_ZavritAZrusit->setObjectName(QStringLiteral("Butt_ZavritAZrusit"));
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {Butt_IgnorovatAVyslat, Butt_ZrusitTimeout, Butt_ZavritAZrusit}) {
        // In a dialog, push buttons answer to Enter by default. Switching that off keeps Enter in
        // one of the text fields from sending or dropping the held text.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }

    auto* column = new QVBoxLayout(this);
    column->addLayout(top);
    column->addLayout(after);
    column->addLayout(countdown);
    column->addLayout(texts);
    column->addLayout(buttons);
    setMinimumWidth(460);
    setFixedSize(sizeHint());

    connect(Butt_IgnorovatAVyslat, &QPushButton::clicked, &m_restrictions,
            &SendRestrictions::Butt_IgnorovatAVyslatClick);
    connect(Butt_ZrusitTimeout, &QPushButton::clicked, &m_restrictions,
            &SendRestrictions::Butt_ZrusitTimeoutClick);
    connect(Butt_ZavritAZrusit, &QPushButton::clicked, &m_restrictions,
            &SendRestrictions::Butt_ZavritAZrusitClick);
    connect(&m_restrictions, &SendRestrictions::changed, this, &TDlg_NelzeVyslat::showState);
    connect(&m_restrictions, &SendRestrictions::animationRestart, animation,
            &WaitAnimation::restart);
    // The state may already ask for the window, in which case it opens from here.
    showState();
}

void TDlg_NelzeVyslat::showState()
{
    const WaitingState& s = m_restrictions.state();
    for (int i = 0; i < ModemLineCount; ++i) {
        LineLabels[0][size_t(i)]->setVisible(s.blockRow[size_t(i)]);
        LineLabels[1][size_t(i)]->setVisible(s.onlyRow[size_t(i)]);
        LineLabels[2][size_t(i)]->setVisible(s.activeRow[size_t(i)]);
    }
    LAB_PoUplynTimeoutu->setText(s.afterTimeout);
    LAB_OmezTimeOut->setText(RemainingText(s.remaining));
    // A range of 0 to 0 would turn the bar into a busy indicator, so a total of 0 becomes the
    // range 0 to 1 with an empty bar. The maximum goes first because the bar ignores a value
    // outside its range: with an old maximum of 10, a remaining 30 would be lost.
    PROGR_OmezTimeOut->setMaximum(std::max(s.total, 1));
    PROGR_OmezTimeOut->setValue(s.remaining);
    for (QWidget* w :
         std::initializer_list<QWidget*>{LAB_OmezTimeOut, PROGR_OmezTimeOut, Butt_ZrusitTimeout})
        w->setEnabled(s.countdownEnabled);
    TextKOdeslHEX->setText(s.heldHex);
    TextKOdeslASC->setText(s.heldAscii);
    setUnderline(Butt_IgnorovatAVyslat, s.underlineSend);
    setUnderline(Butt_ZavritAZrusit, s.underlineCancel);

    // Acts only when the wanted visibility differs from the present one, so updates during a wait
    // do not bring a window the user has moved back to the centre.
    if (s.visible && !isVisible()) {
        // Lays the centre of the dialog on the centre of the usable screen area: for a centre of
        // (960, 520) and a size of 460 x 240, the window goes to (731, 401). Without a screen it
        // is shown where it is.
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
        show();
    } else if (!s.visible && isVisible()) {
        // Uses hide(), because reject() is overridden to report a closing by the user.
        hide();
    }
}

// Leaves out QDialog::reject(), so nothing is hidden here. The window closes when SendRestrictions
// reports a state that is no longer visible.
void TDlg_NelzeVyslat::reject()
{
    m_restrictions.closedByFrame();
}
