#include "info/widgets/TDlg_Changes.h"

#include "base/core/AppDir.h"
#include "base/core/Application.h"
#include "base/core/Errors.h"
#include "base/core/IniFile.h"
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
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

const QString kBooleans = QStringLiteral("Booleans");
const QString kShowChanges = QStringLiteral("ShowChangesDlgAfterUpdate");

// The news file is read up to this size; a longer file is shown up to there.
constexpr qint64 kNewsLimit = 512 * 1024;
// Longer runs without a blank are broken anywhere: breaking them at word boundaries costs
// time that grows with the square of their length.
constexpr qsizetype kLongWord = 1000;

bool hasLongWord(const QList<Info::RtfParagraph>& paragraphs)
{
    for (const Info::RtfParagraph& paragraph : paragraphs) {
        qsizetype word = 0; // runs of one paragraph join without a break
        for (const Info::RtfRun& run : paragraph) {
            for (const QChar c : run.text) {
                word = c.isSpace() ? 0 : word + 1;
                if (word > kLongWord)
                    return true;
            }
        }
    }
    return false;
}

// Fills a document of its own, detached from any view, in one pass; the view takes it whole.
QTextDocument* newsDocument(const QList<Info::RtfParagraph>& paragraphs, QObject* parent)
{
    auto* document = new QTextDocument(parent);
    document->setUndoRedoEnabled(false);
    QTextCursor cursor(document);
    cursor.beginEditBlock();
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
    cursor.endEditBlock();
    return document;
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
    const QString name = QStringLiteral("SerScope.rtf");
    QString fileName = App::SideFilePath(name);
    if (!QFile::exists(fileName))
        fileName = App::PathIgnoringCase(QCoreApplication::applicationDirPath() + u'/', name);
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw IoError(QStringLiteral("Soubor %1 nelze otevřít: %2")
                          .arg(QDir::toNativeSeparators(fileName), file.errorString()));
    QList<Info::RtfParagraph> paragraphs = Info::ReadRtf(file.read(kNewsLimit));
    if (!file.atEnd()) {
        Info::RtfRun note{
            QStringLiteral("(Soubor je delší než 512 KiB, zobrazen je jen jeho začátek.)")};
        note.italic = true;
        paragraphs.append({note});
    }
    // The view lays the document out when it gets it, in the view's wrap mode.
    RE_Novinky->setWordWrapMode(hasLongWord(paragraphs)
                                    ? QTextOption::WrapAnywhere
                                    : QTextOption::WrapAtWordBoundaryOrAnywhere);
    RE_Novinky->setDocument(newsDocument(paragraphs, RE_Novinky)); // deletes the empty one
    RE_Novinky->moveCursor(QTextCursor::Start);
}

void TDlg_Changes::CB_ZobrazovatNovinkyClick()
{
    App::ProgramSettings().writeBool(kBooleans, kShowChanges, CB_ZobrazovatNovinky->isChecked());
}
