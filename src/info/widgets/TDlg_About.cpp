/*
 * Builds the about box from values read once, from the program's own file path, and opens what its
 * links stand for. The values are read before any widget is made, as the labels take their texts
 * from them; the web and e-mail handlers use them again on a click. Links are labels whose
 * activation signal leads to a handler, so the target is chosen in code and not in the label's
 * markup.
 */
#include "info/widgets/TDlg_About.h"

#include "info/widgets/TFrm_Licence.h"

// Qt
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Plain text is set explicitly, as a label otherwise guesses the format and could take a value
// containing tags for markup.
QLabel* label(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setTextFormat(Qt::PlainText);
    return l;
}

// The "#" target is only a placeholder: a label does not open links itself by default but emits
// linkActivated. The text is escaped because it is put into markup, so "A & B" goes in as "A &amp;
// B" and is shown unchanged.
QLabel* link(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setTextFormat(Qt::RichText);
    l->setText(QStringLiteral("<a href=\"#\">%1</a>").arg(text.toHtmlEscaped()));
    l->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    return l;
}

} // namespace

TDlg_About::TDlg_About(QWidget* parent)
    : QDialog(parent), m_values(Info::ReadAboutValues(QCoreApplication::applicationFilePath()))
{
    setObjectName(QStringLiteral("Dlg_About"));
    setWindowTitle(QStringLiteral("O programu ..."));
    setModal(true);

    LAB_Produkt = label(this, "LAB_Produkt", m_values.product);
    QFont big = LAB_Produkt->font();
    // Scaled from the inherited font, so the heading follows the system's setting: 10 points
    // become 18.
    big.setPointSizeF(big.pointSizeF() * 1.8);
    big.setBold(true);
    LAB_Produkt->setFont(big);
    LAB_Popis = label(this, "LAB_Popis", m_values.description);

    LAB_Verze = label(this, "LAB_Verze", m_values.release);
    LAB_Zverejneni = label(this, "LAB_Zverejneni", m_values.publication);
    LAB_Sestaveni = label(this, "LAB_Sestaveni", m_values.build);
    LAB_Datum = label(this, "LAB_Datum", m_values.date);
    LAB_Firma = label(this, "LAB_Firma", m_values.company);
    LAB_Autor = label(this, "LAB_Autor", m_values.author);
    LAB_Adresa = label(this, "LAB_Adresa", m_values.address);
    LAB_Telefon = label(this, "LAB_Telefon", m_values.phone);
    LAB_WEB = link(this, "LAB_WEB", m_values.web);
    LAB_Email = link(this, "LAB_Email", m_values.email);
    LAB_Licence = link(this, "LAB_Licence", QStringLiteral("Licenční ujednání"));
    Butt_OK = new QPushButton(QStringLiteral("OK"), this);
    Butt_OK->setObjectName(QStringLiteral("Butt_OK"));
    Butt_OK->setDefault(true);
    // Made once, hidden, and owned by the dialog; each click on the licence link shows this same
    // window.
    Frm_Licence = new TFrm_Licence(this);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Verze programu:"), LAB_Verze);
    form->addRow(QStringLiteral("Zveřejnění:"), LAB_Zverejneni);
    form->addRow(QStringLiteral("Sestavení:"), LAB_Sestaveni);
    form->addRow(QStringLiteral("Ze dne:"), LAB_Datum);
    form->addRow(QStringLiteral("Firma:"), LAB_Firma);
    form->addRow(QStringLiteral("Autor:"), LAB_Autor);
    form->addRow(QStringLiteral("Adresa:"), LAB_Adresa);
    form->addRow(QStringLiteral("Tel. / Fax.:"), LAB_Telefon);
    form->addRow(QStringLiteral("WEB:"), LAB_WEB);
    form->addRow(QStringLiteral("E-mail:"), LAB_Email);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(LAB_Licence);
    bottom->addStretch();
    bottom->addWidget(Butt_OK);
    auto* layout = new QVBoxLayout(this);
    // Holds the dialog at the size its contents need, so it cannot be resized by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(LAB_Produkt);
    layout->addWidget(LAB_Popis);
    layout->addSpacing(12);
    layout->addLayout(form);
    layout->addSpacing(12);
    layout->addLayout(bottom);

    connect(LAB_WEB, &QLabel::linkActivated, this, &TDlg_About::LAB_WEBClick);
    connect(LAB_Email, &QLabel::linkActivated, this, &TDlg_About::LAB_EmailClick);
    connect(LAB_Licence, &QLabel::linkActivated, this, &TDlg_About::LAB_LicenceClick);
    connect(Butt_OK, &QPushButton::clicked, this, &QDialog::accept);
}

void TDlg_About::LAB_WEBClick()
{
    // fromUserInput also accepts a host name without a scheme and adds http to it.
    QDesktopServices::openUrl(QUrl::fromUserInput(m_values.web));
}

void TDlg_About::LAB_EmailClick()
{
    QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + m_values.email));
}

void TDlg_About::LAB_LicenceClick()
{
    // As a child of this modal dialog the licence window still takes input while the dialog is
    // open.
    Frm_Licence->show();
    Frm_Licence->raise();
}
