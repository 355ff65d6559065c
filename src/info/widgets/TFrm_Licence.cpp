/*
 * Shows the built-in licence text in a small read-only window that is hidden, not destroyed, when
 * it is closed, so its owner can show it again.
 */
#include "info/widgets/TFrm_Licence.h"

// Qt
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Adjacent literals join into one string, so only the \n marks break lines; each numbered clause
// is one long line that the view wraps to its width. The text is decoded as UTF-8, so this file
// must be compiled with that encoding or the Czech letters would be garbled.
const char* const kLicence =
    "LICENČNÍ UJEDNÁNÍ K PROGRAMU SERIALSCOPE\n"
    "\n"
    "1. Program Serialscope (dále jen „program“) smíte zdarma používat pro osobní i "
    "komerční účely na libovolném počtu počítačů.\n"
    "\n"
    "2. Program smíte šířit pouze v nezměněné podobě a úplný, včetně tohoto licenčního "
    "ujednání a souboru se seznamem novinek. Za šíření programu nesmíte požadovat úplatu.\n"
    "\n"
    "3. Program se poskytuje „tak, jak je“, bez jakékoli záruky, výslovné či "
    "předpokládané, včetně záruky vhodnosti pro určitý účel. Autor neodpovídá za žádné "
    "škody, ztrátu dat ani ušlý zisk vzniklé používáním programu nebo nemožností jej "
    "používat, ani za škody na připojených zařízeních.\n"
    "\n"
    "4. Program nesmíte zpětně překládat, upravovat ani z něj odvozovat jiná díla, pokud "
    "to nedovoluje zákon.\n"
    "\n"
    "5. Autorská práva k programu zůstávají autorovi. Používáním programu vyjadřujete "
    "souhlas s tímto ujednáním; pokud s ním nesouhlasíte, program odinstalujte.\n";
} // namespace

// The Tool flag makes it a small window that stays above its parent.
TFrm_Licence::TFrm_Licence(QWidget* parent) : QDialog(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("Frm_Licence"));
    setWindowTitle(QStringLiteral("Licenční ujednání ..."));
    resize(520, 400);

    Memo_Licence = new QPlainTextEdit(QString::fromUtf8(kLicence), this);
    Memo_Licence->setObjectName(QStringLiteral("Memo_Licence"));
    Memo_Licence->setReadOnly(true);
    Butt_OK = new QPushButton(QStringLiteral("OK"), this);
    Butt_OK->setObjectName(QStringLiteral("Butt_OK"));
    Butt_OK->setDefault(true);
    // Hiding is enough here, as the window has no result to return.
    connect(Butt_OK, &QPushButton::clicked, this, &QDialog::hide);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Butt_OK);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Memo_Licence);
    layout->addLayout(buttons);
}
