#include "info/widgets/TDlg_Changes.h"

#include "app/core/AppDir.h"
#include "app/core/Application.h"
#include "app/core/Errors.h"
#include "app/core/IniFile.h"
#include "info/core/RtfReader.h"

// Qt
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

const QString kBooleans = QStringLiteral("Booleans");
const QString kShowChanges = QStringLiteral("ShowChangesDlgAfterUpdate");

void fillDocument(const QList<Info::RtfParagraph>& paragraphs, QTextDocument& document)
{
    document.clear();
    QTextCursor cursor(&document);
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        if (p > 0)
            cursor.insertBlock();
        for (const Info::RtfRun& run : paragraphs.at(p)) {
            QTextCharFormat format;
            format.setFontWeight(run.bold ? QFont::Bold : QFont::Normal);
            format.setFontItalic(run.italic);
            format.setFontUnderline(run.underline);
            if (run.pointSize > 0)
                format.setFontPointSize(run.pointSize);
            cursor.insertText(run.text, format);
        }
    }
}

} // namespace

TDlg_Changes::TDlg_Changes(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Dlg_Changes"));
    setWindowTitle(QStringLiteral("Seznam novinek a oprav v programu"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setModal(true);
    resize(790, 523);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    RE_Novinky = new QTextBrowser(this);
    RE_Novinky->setObjectName(QStringLiteral("RE_Novinky"));
    RE_Novinky->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RE_Novinky->setOpenLinks(false);
    CB_ZobrazovatNovinky = new QCheckBox(
        QStringLiteral("Automaticky zobrazovat seznam novinek po aktualizaci progamu"), this);
    CB_ZobrazovatNovinky->setObjectName(QStringLiteral("CB_ZobrazovatNovinky"));
    CB_ZobrazovatNovinky->setChecked(
        App::ProgramSettings().readBool(kBooleans, kShowChanges, true));
    Butt_OK = new QPushButton(QStringLiteral("&OK"), this);
    Butt_OK->setObjectName(QStringLiteral("Butt_OK"));
    Butt_OK->setDefault(true);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(CB_ZobrazovatNovinky);
    bottom->addStretch();
    bottom->addWidget(Butt_OK);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(RE_Novinky);
    layout->addLayout(bottom);

    connect(CB_ZobrazovatNovinky, &QCheckBox::clicked, this,
            &TDlg_Changes::CB_ZobrazovatNovinkyClick);
    connect(Butt_OK, &QPushButton::clicked, this, &QDialog::accept);

    try {
        loadNews();
    } catch (...) {
        App::ReportEscapedError(std::current_exception(), this);
    }
}

void TDlg_Changes::loadNews()
{
    // The news ship beside the program; a program folder of its own (AppDir) may override them.
    QString fileName = App::AppDir() + QStringLiteral("SerScope.rtf");
    if (!QFile::exists(fileName))
        fileName = QCoreApplication::applicationDirPath() + QStringLiteral("/SerScope.rtf");
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw IoError(QStringLiteral("Soubor %1 nelze otevřít: %2")
                          .arg(QDir::toNativeSeparators(fileName), file.errorString()));
    fillDocument(Info::ReadRtf(file.readAll()), *RE_Novinky->document());
    RE_Novinky->moveCursor(QTextCursor::Start);
}

void TDlg_Changes::CB_ZobrazovatNovinkyClick()
{
    App::ProgramSettings().writeBool(kBooleans, kShowChanges, CB_ZobrazovatNovinky->isChecked());
}
