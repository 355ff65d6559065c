/*
 * Shows one error report and lets the user add a note, unfold the details, open the log, print the
 * dialog or mail it. The constructor builds the controls, and fill must follow to put a report
 * into them. Every button that closes the dialog ends in done, which logs the note. Printing draws
 * a picture of the dialog itself, so the paper shows what is on the screen.
 */
#include "diagnostics/widgets/TfmVOXException.h"

#include "base/core/Dialogs.h"
#include "diagnostics/core/ComposeMail.h"
#include "diagnostics/core/TVOXApplication.h"

// Qt
#include <QApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The object name makes the label findable from outside. Its text can be selected for copying, and
// long paths wrap instead of widening the dialog.
QLabel* valueLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    label->setMinimumWidth(320);
    return label;
}

QPushButton* button(QWidget* parent, const QString& caption, const char* name)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    // Buttons in a QDialog are auto-default, so Enter could press one of them by accident.
    b->setAutoDefault(false);
    return b;
}

} // namespace

// createControls has to run before the visibility and enabled states are set, since the control
// pointers have no value until then. The log button sits inside the details panel, so without
// available details the user reaches neither.
TfmVOXException::TfmVOXException(TVOXApplication& app, bool detailsAvailable,
                                 std::function<void()> showLog, QWidget* parent)
    : QDialog(parent), m_app(app), m_showLog(std::move(showLog))
{
    setObjectName(QStringLiteral("fmVOXException"));
    setModal(true);
    setWindowTitle(QGuiApplication::applicationDisplayName() + QStringLiteral(" - Vyjímka"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    createControls();
    Butt_Detaily->setVisible(detailsAvailable);
    Panel_Detaily->hide();
    Butt_ZobrazitLog->setEnabled(app.log().enabled());
}

void TfmVOXException::createControls()
{
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32));
    auto* heading =
        new QLabel(QStringLiteral("Tato aplikace způsobila následující výjimku:"), this);
    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addWidget(heading, 1);

    // The height is fixed, so a long message scrolls instead of stretching the dialog.
    Memo_Zprava = new QPlainTextEdit(this);
    Memo_Zprava->setObjectName(QStringLiteral("Memo_Zprava"));
    Memo_Zprava->setReadOnly(true);
    Memo_Zprava->setFixedHeight(72);
    Memo_Zprava->setMinimumWidth(440); // the same width with and without the details
    LAB_Typ = new QLabel(this);
    LAB_Typ->setObjectName(QStringLiteral("LAB_Typ"));
    LAB_Typ->setStyleSheet(QStringLiteral("color: #8B0000;"));

    // Both groups and the log button share this one parent, so hiding the panel hides them
    // together.
    Panel_Detaily = new QWidget(this);
    Panel_Detaily->setObjectName(QStringLiteral("Panel_Detaily"));
    auto* application = new QGroupBox(QStringLiteral("Informace o aplikaci"), Panel_Detaily);
    auto* appForm = new QFormLayout(application);
    LAB_Cesta = valueLabel(application, "LAB_Cesta");
    LAB_Verze = valueLabel(application, "LAB_Verze");
    appForm->addRow(QStringLiteral("Cesta"), LAB_Cesta);
    appForm->addRow(QStringLiteral("Verze"), LAB_Verze);
    auto* exception = new QGroupBox(QStringLiteral("Informace o výjimce"), Panel_Detaily);
    auto* excForm = new QFormLayout(exception);
    LAB_Soubor = valueLabel(exception, "LAB_Soubor");
    LAB_Radek = valueLabel(exception, "LAB_Radek");
    LAB_Trida = valueLabel(exception, "LAB_Trida");
    LAB_Metoda = valueLabel(exception, "LAB_Metoda");
    LAB_Addresa = valueLabel(exception, "LAB_Addresa");
    LAB_TridaOdesil = valueLabel(exception, "LAB_TridaOdesil");
    LAB_JmenoOdesil = valueLabel(exception, "LAB_JmenoOdesil");
    excForm->addRow(QStringLiteral("Soubor"), LAB_Soubor);
    excForm->addRow(QStringLiteral("Řádek"), LAB_Radek);
    excForm->addRow(QStringLiteral("Třída"), LAB_Trida);
    excForm->addRow(QStringLiteral("Metoda"), LAB_Metoda);
    excForm->addRow(QStringLiteral("Addresa"), LAB_Addresa);
    excForm->addRow(QStringLiteral("Třída odesíl."), LAB_TridaOdesil);
    excForm->addRow(QStringLiteral("Jméno odesíl."), LAB_JmenoOdesil);
    Butt_ZobrazitLog = button(Panel_Detaily, QStringLiteral("Zobrazit &log"), "Butt_ZobrazitLog");
    auto* logRow = new QHBoxLayout;
    logRow->addStretch();
    logRow->addWidget(Butt_ZobrazitLog);
    auto* details = new QVBoxLayout(Panel_Detaily);
    details->setContentsMargins(0, 0, 0, 0);
    details->addWidget(application);
    details->addWidget(exception);
    details->addLayout(logRow);

    Memo_Popis = new QPlainTextEdit(this);
    Memo_Popis->setObjectName(QStringLiteral("Memo_Popis"));
    Memo_Popis->setFixedHeight(72);
    // Tab goes on to the buttons instead of being typed into the note.
    Memo_Popis->setTabChangesFocus(true);
    auto* thanks = new QLabel(
        QStringLiteral(
            "Odesláním těchto informací autorovi, výrazně pomůžete k odstranění problému."),
        this);
    thanks->setWordWrap(true);

    Butt_Detaily = button(this, QStringLiteral("Detaily >>"), "Butt_Detaily");
    Butt_Tisk = button(this, QStringLiteral("&Tisk..."), "Butt_Tisk");
    Butt_Odeslat = button(this, QStringLiteral("Odeslat ..."), "Butt_Odeslat");
    Butt_Zavrit = button(this, QStringLiteral("Zavřít"), "Butt_Zavrit");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Butt_Detaily);
    buttons->addWidget(Butt_Tisk);
    buttons->addStretch();
    buttons->addWidget(Butt_Odeslat);
    buttons->addWidget(Butt_Zavrit);

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize); // the details panel grows the dialog
    layout->addLayout(top);
    layout->addWidget(Memo_Zprava);
    layout->addWidget(LAB_Typ);
    layout->addWidget(Panel_Detaily);
    layout->addWidget(new QLabel(
        QStringLiteral("Napište prosím stručnou příčinu a okolnosti vzniku této výjimky:"), this));
    layout->addWidget(Memo_Popis);
    layout->addWidget(thanks);
    layout->addLayout(buttons);

    connect(Butt_Detaily, &QPushButton::clicked, this, &TfmVOXException::Butt_DetailyClick);
    connect(Butt_ZobrazitLog, &QPushButton::clicked, this, &TfmVOXException::Butt_ZobrazitLogClick);
    connect(Butt_Tisk, &QPushButton::clicked, this, &TfmVOXException::Butt_TiskClick);
    connect(Butt_Odeslat, &QPushButton::clicked, this, &TfmVOXException::Butt_OdeslatClick);
    // reject ends in done, as accept does, so a note is logged however the dialog is closed.
    connect(Butt_Zavrit, &QPushButton::clicked, this, &QDialog::reject);
}

// Replaces all the shown values and empties the note, so text written for an earlier report is not
// carried over. The focus goes to the note so that the user can type at once.
void TfmVOXException::fill(const ExceptionReport& report)
{
    Memo_Zprava->setPlainText(report.message);
    LAB_Typ->setText(QLatin1Char(' ') + report.type);
    LAB_Cesta->setText(report.path);
    LAB_Verze->setText(report.version);
    LAB_Soubor->setText(report.sourceFile);
    LAB_Radek->setText(report.line);
    LAB_Trida->setText(report.className);
    LAB_Metoda->setText(report.routine);
    LAB_Addresa->setText(report.address);
    LAB_TridaOdesil->setText(report.senderClass);
    LAB_JmenoOdesil->setText(report.senderName);
    Memo_Popis->clear();
    Memo_Popis->setFocus();
}

QString TfmVOXException::note() const
{
    return Memo_Popis->toPlainText();
}

void TfmVOXException::done(int result)
{
    // The check comes before QDialog::done, which hides the dialog. A second call then finds it
    // hidden and does not log the same note twice; a dialog that was never shown logs nothing.
    if (isVisible() && !note().isEmpty())
        m_app.log().add(LogKind::Note, note(), true);
    QDialog::done(result);
}

void TfmVOXException::Butt_DetailyClick()
{
    // isVisible also needs the dialog itself to be on the screen, so a call before it is shown
    // opens the panel each time.
    const bool show = !Panel_Detaily->isVisible();
    Panel_Detaily->setVisible(show);
    Butt_Detaily->setText(show ? QStringLiteral("Detaily <<") : QStringLiteral("Detaily >>"));
}

void TfmVOXException::Butt_ZobrazitLogClick()
{
    // Calling an empty std::function would throw.
    if (m_showLog)
        m_showLog();
}

void TfmVOXException::Butt_TiskClick()
{
    if (MessageDialog(QStringLiteral("Opravdu si přejete tuto zprávu vytisknout?"),
                      MsgKind::Confirmation, mbYes | mbNo) != mbYes)
        return;
    // A printer given through setPrinter is used as it is; otherwise a local one lives just for
    // this print.
    if (m_printer) {
        print(*m_printer);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    print(printer);
}

void TfmVOXException::print(QPrinter& printer)
{
    // The picture holds the dialog in its current state, with the details if they are unfolded and
    // with the user's note.
    const QPixmap image = grab();
    QPainter painter;
    // begin is tried only on a valid printer; either failure ends in the message and nothing is
    // drawn.
    if (!printer.isValid() || !painter.begin(&printer)) {
        MessageDialog(QStringLiteral("Zprávu se nepodařilo vytisknout: tiskárna není k dispozici."),
                      MsgKind::Error, mbOk);
        return;
    }
    const QRect page = painter.viewport();
    // The largest size that fits the page without distortion: a 480 x 600 picture on a 4800 x 6600
    // page can grow 10 times in width and 11 in height, so it becomes 4800 x 6000.
    const QSize size = image.size().scaled(page.size(), Qt::KeepAspectRatio);
    painter.setViewport(page.x(), page.y(), size.width(), size.height());
    // The window is set in picture pixels and the viewport in printer pixels, so drawing at 0,0 in
    // the picture's own size fills the scaled area from the top left corner.
    painter.setWindow(image.rect());
    painter.drawPixmap(0, 0, image);
    painter.end();
}

// accept runs done first, so the note is logged before the mail is put together. Handling the
// pending events then lets the closed dialog vanish from the screen. The dialog object still
// exists at this point, so the note can be read from the hidden field.
void TfmVOXException::Butt_OdeslatClick()
{
    accept();
    QCoreApplication::processEvents();
    Info::ComposeMail(Diag::ExceptionMail(m_app, note()));
}
