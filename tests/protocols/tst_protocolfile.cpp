/*
 * Checks how the contents and templates of protocol fields are kept in one INI file per page, in
 * the Protokoly folder of the program directory. Field contents stand in the section Items under
 * the field's index; templates stand in sections named by index and kind, such as 5_HEX. Each test
 * that touches files builds a TempAppDir first, stores through the Save functions or writes the
 * file by hand, and reads back through the Load and Read functions. Reading falls back to built-in
 * contents or empty lists when nothing is stored, while a save that cannot write throws IoError.
 */
#include "base/core/Errors.h"
#include "base/core/IniFile.h"
#include "diagnostics/core/TVOXApplication.h"
#include "protocols/core/ProtocolFile.h"

#include "support/TempAppDir.h"

// Qt
#include <QDir>
#include <QtTest>

using namespace Proto;

namespace {

// Starts from a copy of the page's built-in fields and lets LoadFieldContents put the stored
// values over it, so a field with nothing stored shows its built-in content.
QList<FrameField> loaded(int page)
{
    QList<FrameField> fields = Page(page).fields;
    LoadFieldContents(Page(page), fields);
    return fields;
}

// Keeps the order of the fields, so position n in the result is key n in the Items section.
QStringList hexOf(const QList<FrameField>& fields)
{
    QStringList out;
    for (const FrameField& f : fields)
        out.append(f.hex);
    return out;
}

} // namespace

class TestProtocolFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pathIsPageNameInProtokoly()
    {
        // ProtocolFilePath is given no directory, yet its result lies under dir, so dir has to
        // exist before a path is asked for.
        TempAppDir dir;
        QCOMPARE(ProtocolFilePath(Page(TremoServisni)), dir.file("Protokoly/TremoServisni.ini"));
        QCOMPARE(ProtocolFilePath(Page(KVT01)), dir.file("Protokoly/KVT01.ini"));
    }

    void missingFolderReadsEmptyAndIsMadeByTheFirstWrite()
    {
        TempAppDir dir;
        QCOMPARE(hexOf(loaded(ModBus)), hexOf(Page(ModBus).fields));
        QVERIFY(ReadTemplates(Page(ModBus), 2, TemplateKind::Hex).isEmpty());
        QVERIFY(ReadTemplateNames(Page(ModBus), 2).isEmpty());
        // No mkpath before this: the save itself has to make both the folder and the file.
        SaveFieldContent(Page(ModBus), 2, "01");
        QCOMPARE(IniFile(dir.file("Protokoly/ModBus.ini")).readString("Items", "2"), "01");
    }

    void unwritableFolderRaisesIoError()
    {
        TempAppDir dir;
        // A plain file under the folder's name blocks making the folder, without relying on access
        // rights.
        dir.writeFile("Protokoly", "a file where the folder belongs");
        QVERIFY_THROWS_EXCEPTION(IoError, SaveFieldContent(Page(ModBus), 2, "01"));
        QVERIFY_THROWS_EXCEPTION(IoError,
                                 SaveTemplate(Page(ModBus), 2, TemplateKind::Hex, "a", "01"));
        // Reading in the same state does not throw and gives the built-in contents.
        QCOMPARE(hexOf(loaded(ModBus)), hexOf(Page(ModBus).fields));
    }

    void storedItemsReplaceBuiltInContents()
    {
        TempAppDir dir;
        // Lower-case section name, "X" keeps, empty empties, a fixed field is replaced, a value
        // that is not hex is taken as it stands, an index beyond the list is ignored.
        dir.writeFile("Protokoly/TremoServisni.ini",
                      "[items]\r\n0=46\r\n1=X\r\n3=\r\n4=zz1\r\n9=11\r\n");
        // Index 2 is not in the file and keeps its built-in 00, as index 1 keeps 01 through X. The
        // page has five fields, so 9 lies outside.
        QCOMPARE(hexOf(loaded(TremoServisni)), (QStringList{"46", "01", "00", "", "zz1"}));
    }

    void fieldContentIsWrittenAndReadBack()
    {
        TempAppDir dir;
        QDir().mkpath(dir.file("Protokoly"));
        SaveFieldContent(Page(Satel), 8, "AABB");
        SaveFieldContent(Page(Satel), 6, "07");
        // An empty value is stored as "8=" and does not remove the key; without the key the next
        // read would bring back the built-in content. The key also keeps its place, so 8 stays
        // ahead of 6.
        SaveFieldContent(Page(Satel), 8, "");
        QCOMPARE(dir.readFile("Protokoly/Satel.ini"), QByteArray("[Items]\r\n8=\r\n6=07\r\n"));
        const QStringList hex = hexOf(loaded(Satel));
        QCOMPARE(hex[6], QStringLiteral("07"));
        QCOMPARE(hex[8], QString());
        QCOMPARE(hexOf(loaded(Conel)), hexOf(Page(Conel).fields)); // other pages untouched
    }

    void garbageFileDoesNotBreakReading()
    {
        TempAppDir dir;
        QByteArray garbage;
        // 131 is odd, so every 256 steps give each byte value once. The 2048 bytes hold each value
        // eight times, line ends, brackets and zero bytes included; they start 7, 138, 13.
        for (int i = 0; i < 2048; ++i)
            garbage.append(char((i * 131 + 7) % 256));
        // Between two runs of garbage stand one good section and some broken lines: a lone
        // bracket, an equals sign without a key, a section head without its opening bracket. The
        // entry 1=ZZ must still be found. The template reads further down only have to return, so
        // their results are dropped.
        dir.writeFile("Protokoly/Conel.ini", garbage + "\n[Items]\n1=ZZ\n[\n=\n4_Hex]\n" + garbage);
        QCOMPARE(loaded(Conel).at(1).hex, QStringLiteral("ZZ"));
        (void)ReadTemplates(Page(Conel), 4, TemplateKind::Hex);
        (void)ReadTemplateNames(Page(Conel), 4);
    }

    void longValuesAreCutOnReading_data()
    {
        QTest::addColumn<bool>("asTemplate");
        QTest::addColumn<int>("length");
        QTest::newRow("field at the limit") << false << MaxFieldText;
        QTest::newRow("field of 1 MB") << false << (1 << 20);
        QTest::newRow("template at the limit") << true << MaxFieldText;
        QTest::newRow("template of 1 MB") << true << (1 << 20);
    }
    void longValuesAreCutOnReading()
    {
        QFETCH(bool, asTemplate);
        QFETCH(int, length);
        TempAppDir dir;
        // The cut is reported in the application's log, so this test needs an application object;
        // the other tests here do without one.
        TVOXApplication app({}, dir.file("SerScope"), dir.path(), TVOXWindows());
        const QByteArray hex(length, 'A');
        // The field and the template both get the long value, but each row reads just one of them,
        // hence one log line at most.
        dir.writeFile("Protokoly/Satel.ini", "[Items]\r\n8=" + hex + "\r\n[8_HEX]\r\nt=" + hex);
        // Lines already in the log are counted first, so that only those written by the read are
        // judged.
        const qsizetype logged = app.log().lines().size();
        const QString read = asTemplate
                                 ? ReadTemplates(Page(Satel), 8, TemplateKind::Hex).at(0).content
                                 : loaded(Satel).at(8).hex;
        QCOMPARE(read, QString(std::min(length, MaxFieldText), u'A'));
        const QStringList entries = app.log().lines().mid(logged);
        // A value exactly at the limit is read without a log line. A longer one leaves one line
        // naming its full length, 1048576 for the 1 MB rows, and not the length after the cut.
        QCOMPARE(entries.size(), length > MaxFieldText ? 1 : 0);
        if (!entries.isEmpty())
            QVERIFY2(entries.front().contains(QString::number(length)),
                     qPrintable(entries.front()));
    }

    void templateBelongsToItsFieldAndKind()
    {
        TempAppDir dir;
        QDir().mkpath(dir.file("Protokoly"));
        SaveTemplate(Page(TremoKorva), 5, TemplateKind::Hex, "Temp1", "414243");
        const QByteArray text = dir.readFile("Protokoly/TremoKorva.ini");
        // The section name joins the field's index and the kind. Another kind, another index or
        // another page therefore finds nothing, which the last three checks try one at a time.
        QVERIFY(text.contains("[5_HEX]\r\nTemp1=414243\r\n"));
        const QList<FrameTemplate> expected{{"Temp1", "414243"}};
        QCOMPARE(ReadTemplates(Page(TremoKorva), 5, TemplateKind::Hex), expected);
        QCOMPARE(ReadTemplateNames(Page(TremoKorva), 5), QStringList{"Temp1"});
        QVERIFY(ReadTemplates(Page(TremoKorva), 5, TemplateKind::Ascii).isEmpty());
        QVERIFY(ReadTemplates(Page(TremoKorva), 4, TemplateKind::Hex).isEmpty());
        QVERIFY(ReadTemplates(Page(Tremo2), 5, TemplateKind::Hex).isEmpty());
    }

    void templatesKeepFileOrderAndOverwriteByName()
    {
        TempAppDir dir;
        // Written by hand in another letter case: the reader matches sections without case.
        dir.writeFile("Protokoly/ModBus.ini", "[2_Asc]\r\nB=bee\r\n[2_hex]\r\nzeta=01\r\n");
        SaveTemplate(Page(ModBus), 2, TemplateKind::Ascii, "A", "ay");
        // "b" matches the stored "B" without case: the value changes from bee to new, while the
        // old spelling and place stay. "A" was new and went behind it.
        SaveTemplate(Page(ModBus), 2, TemplateKind::Ascii, "b", "new");
        SaveTemplate(Page(ModBus), 2, TemplateKind::Hex, "alpha", "02");
        const QList<FrameTemplate> asc{{"B", "new"}, {"A", "ay"}};
        QCOMPARE(ReadTemplates(Page(ModBus), 2, TemplateKind::Ascii), asc);
        // The names come from the Hex section alone; A and B of the Ascii section do not appear.
        QCOMPARE(ReadTemplateNames(Page(ModBus), 2), (QStringList{"zeta", "alpha"}));
        // The saves must go into the hand-written [2_Asc]. A second section spelled 2_ASC would
        // split the field's templates over two places.
        QVERIFY(!dir.readFile("Protokoly/ModBus.ini").contains("_ASC]"));
    }

    void storableTemplatesReadBackExactly_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("content");
        QTest::newRow("plain") << "Temp1"
                               << "414243";
        QTest::newRow("spaces inside") << "Dotaz na stav 1"
                                       << " A B ";
        QTest::newRow("Czech") << "Šablona č. 1 – žluťoučký"
                               << "Příliš";
        QTest::newRow("quotes") << "\"q\""
                                << "\"quoted\"";
        // Inside a name "]" and ";" are accepted, though ";a" and "[a]" are refused below. Content
        // may hold "=" as well, because the name ends at the first one.
        QTest::newRow("separators in content") << "a]b;c"
                                               << "x=y;z[w]";
        QTest::newRow("empty content") << "nic"
                                       << "";
    }
    void storableTemplatesReadBackExactly()
    {
        QFETCH(QString, name);
        QFETCH(QString, content);
        TempAppDir dir;
        QDir().mkpath(dir.file("Protokoly"));
        QCOMPARE(TemplateStoreProblem(name, content), QString());
        SaveTemplate(Page(Satel), 8, TemplateKind::Ascii, name, content);
        // A second template follows, so the check also shows that the first one does not run into
        // the entry after it.
        SaveTemplate(Page(Satel), 8, TemplateKind::Ascii, "next", "1");
        const QList<FrameTemplate> expected{{name, content}, {"next", "1"}};
        QCOMPARE(ReadTemplates(Page(Satel), 8, TemplateKind::Ascii), expected);
    }

    void unstorableTemplatesAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("message");
        const QString badName = "Šablonu nelze uložit pod názvem";
        const QString badContent = "Obsah šablony nelze uložit";
        QTest::newRow("empty name") << ""
                                    << "01"
                                    << "Zadejte název šablony.";
        QTest::newRow("equals sign") << "a=b"
                                     << "01" << badName;
        QTest::newRow("bracket") << "[a]"
                                 << "01" << badName;
        QTest::newRow("line feed") << "a\nb"
                                   << "01" << badName;
        QTest::newRow("carriage return") << "a\r"
                                         << "01" << badName;
        QTest::newRow("comment") << ";a"
                                 << "01" << badName;
        // Blanks at either end are refused in a name, while the content " A B " above is storable.
        QTest::newRow("leading space") << " a"
                                       << "01" << badName;
        QTest::newRow("trailing space") << "a "
                                        << "01" << badName;
        QTest::newRow("outside code page") << "a\u4E2D"
                                           << "01" << badName;
        QTest::newRow("line break in content") << "a"
                                               << "x\r\ny" << badContent;
        QTest::newRow("zero byte picture") << "a"
                                           << "A\u2400" << badContent;
        QTest::newRow("content outside code page") << "a"
                                                   << "\u4E2D" << badContent;
        // One character over the limit: reading cuts at MaxFieldText, so this content would not
        // come back whole.
        QTest::newRow("content beyond the limit")
            << "a" << QString(MaxFieldText + 1, u'A') << badContent;
    }
    void unstorableTemplatesAreRefused()
    {
        QFETCH(QString, name);
        QFETCH(QString, content);
        QFETCH(QString, message);
        // Only the start is compared, as the message may go on after it. The empty text that means
        // "storable" fails here, since no expected start is empty.
        QVERIFY(TemplateStoreProblem(name, content).startsWith(message));
    }
};

QTEST_GUILESS_MAIN(TestProtocolFile)
#include "tst_protocolfile.moc"
