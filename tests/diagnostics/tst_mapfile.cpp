/*
 * Loads a linker map, from a file or from lines held in memory, and checks how code offsets are
 * turned into module, symbol and line number. Most malformed cases are made by editing the
 * fixture's lines and passing them to load(), which throws on a bad map. Constructing from a file
 * name does not throw: the map just stays unloaded, so loaded() has to be asked. The splitting of
 * symbols and the step from address to offset are checked on their own.
 */
#include "base/core/Errors.h"
#include "diagnostics/core/ExceptionReport.h"
#include "diagnostics/core/TVOXMapFile.h"

// Qt
#include <QtTest>

namespace {

const QString kMap = QStringLiteral(FIXTURE_DIR "/SerScope.map");

// An unreadable fixture gives an empty list, which the tests that edit the lines notice through
// their own checks. Text mode removes carriage returns, so the lines compare the same whatever
// line ends the fixture has.
QStringList fixtureLines()
{
    QFile f(kMap);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'));
}

} // namespace

class TestMapFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void lookupsFindModuleSymbolAndLine_data()
    {
        QTest::addColumn<quint64>("offset");
        QTest::addColumn<QString>("module");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("line");
        QTest::newRow("exact start") << quint64(0xC10) << "SerScopeU"
                                     << "THlavni.FormCreate"
                                     << "210";
        QTest::newRow("inside a line") << quint64(0xC20) << "SerScopeU"
                                       << "THlavni.FormCreate"
                                       << "211";
        QTest::newRow("second routine") << quint64(0xD00) << "SerScopeU"
                                        << "THlavni.Butt_OdeslatClick"
                                        << "300";
        // Past a module's last line entry no line is given, although the symbol lookup still
        // answers with the routine that starts below the offset.
        QTest::newRow("after the last line entry") << quint64(0xD12) << "SerScopeU"
                                                   << "THlavni.Butt_OdeslatClick"
                                                   << "<Unknown>";
        QTest::newRow("first module") << quint64(0x44) << "System"
                                      << "TObject.Free"
                                      << "105";
        // The module and symbol come from other sections than the line numbers, so they are found
        // even when the module has no line block.
        QTest::newRow("module without line numbers") << quint64(0x810) << "SysUtils"
                                                     << "IntToStr"
                                                     << "<Unknown>";
        QTest::newRow("beyond every segment") << quint64(0x2100) << "<Unknown>"
                                              << "<Unknown>"
                                              << "<Unknown>";
    }
    void lookupsFindModuleSymbolAndLine()
    {
        QFETCH(quint64, offset);
        QFETCH(QString, module);
        QFETCH(QString, symbol);
        QFETCH(QString, line);
        const TVOXMapFile map(kMap);
        QVERIFY(map.loaded());
        QCOMPARE(map.moduleAt(offset), module);
        QCOMPARE(map.symbolAt(offset), symbol);
        // The line lookup takes the module's name, not just the offset, so it is fed with the
        // first lookup's result. For 0x2100 that is "<Unknown>", which must give an unknown line
        // and no error.
        QCOMPARE(map.lineAt(map.moduleAt(offset), offset), line);
    }

    // A block of line numbers ends at a blank line or at the next heading; a module's
    // later blocks are ignored.
    void lineNumberBlocksEndAtTheNextHeading()
    {
        QStringList lines = fixtureLines();
        // A regular expression has to match the whole entry in this search, hence the ".*" for the
        // rest of the row.
        const qsizetype systemRow = lines.indexOf(QRegularExpression(QStringLiteral("^   100 .*")));
        QVERIFY(systemRow > 0);
        QVERIFY(lines.at(systemRow + 1).isEmpty());
        // Without the blank line the next heading follows the System rows directly, so only the
        // heading can end the block.
        lines.removeAt(systemRow + 1);
        lines << QStringLiteral("Line numbers for SerScopeU(SerScopeU.pas) segment .text")
              << QString() << QStringLiteral("   900 0001:00000C10   901 0001:00000D00");
        TVOXMapFile map;
        map.load(lines, kMap);
        QCOMPARE(map.lineAt(QStringLiteral("System"), 0x44), QStringLiteral("105"));
        // Had the System block run on past the heading, the next module's rows would extend its
        // range and this offset would get a line number.
        QCOMPARE(map.lineAt(QStringLiteral("System"), 0x800), QStringLiteral("<Unknown>"));
        QCOMPARE(map.lineAt(QStringLiteral("SerScopeU"), 0xC20), QStringLiteral("211"));
        QCOMPARE(map.lineAt(QStringLiteral("SerScopeU"), 0xD00), QStringLiteral("300"));
    }

    void addressesBecomeCodeOffsets()
    {
        // 0x401C10 less the image base 0x400000 is 0x1C10; a further 0x1000, where the code starts
        // within the image, leaves 0xC10.
        QCOMPARE(TVOXMapFile::OffsetOf(0x401C10, 0x400000), quint64(0xC10));
    }

    void symbolsSplitIntoClassAndRoutine_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("routine");
        QTest::newRow("method") << "THlavni.FormCreate"
                                << "THlavni"
                                << "FormCreate";
        // Only the first dot separates, so a symbol with a unit name in front gives the unit as
        // the class and keeps "TList.Add" whole.
        QTest::newRow("at the first dot") << "SysUtils.TList.Add"
                                          << "SysUtils"
                                          << "TList.Add";
        QTest::newRow("plain routine") << "IntToStr"
                                       << "<N/A>"
                                       << "IntToStr";
        // An unknown symbol is passed on to both parts, unlike a plain routine, whose missing
        // class becomes "<N/A>".
        QTest::newRow("unknown") << "<Unknown>"
                                 << "<Unknown>"
                                 << "<Unknown>";
    }
    void symbolsSplitIntoClassAndRoutine()
    {
        QFETCH(QString, symbol);
        QFETCH(QString, className);
        QFETCH(QString, routine);
        QString c;
        QString r;
        Diag::SplitSymbol(symbol, c, r);
        QCOMPARE(c, className);
        QCOMPARE(r, routine);
    }

    void mapWithoutARequiredHeadingIsRefused_data()
    {
        QTest::addColumn<QString>("removed");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("segments") << "Detailed map of segments" << false;
        QTest::newRow("publics by value") << "  Address             Publics by Value" << false;
        // A prefix without a module name, so the headings of all line number blocks go at once.
        QTest::newRow("line numbers") << "Line numbers for " << false;
        // The list by name is not needed for lookups, so a map without it still has to load.
        QTest::newRow("publics by name") << "  Address             Publics by Name" << true;
    }
    void mapWithoutARequiredHeadingIsRefused()
    {
        QFETCH(QString, removed);
        QFETCH(bool, accepted);
        QStringList lines = fixtureLines();
        QVERIFY(!lines.isEmpty());
        // Compares the start of the line, leading spaces included, so the texts in the table must
        // match the fixture's spacing exactly.
        lines.removeIf([&removed](const QString& l) { return l.startsWith(removed); });
        TVOXMapFile map;
        if (accepted) {
            map.load(lines, QStringLiteral("SerScope.map"));
            QVERIFY(map.loaded());
            QCOMPARE(map.symbolAt(0xC10), QStringLiteral("THlavni.FormCreate"));
            return;
        }
        try {
            map.load(lines, QStringLiteral("SerScope.map"));
            // Reached only if load() did not throw. QFAIL returns from the test, so the check
            // after the handler is not run in that case.
            QFAIL("a malformed map was loaded");
        } catch (const SerScopeError& e) {
            // The message carries the name given to load(), which here is only a label: no file of
            // that name is opened.
            QCOMPARE(e.message(), QStringLiteral("Chybný MAP soubor: SerScope.map."));
        }
        // A refused map must not be left half filled and counted as loaded.
        QVERIFY(!map.loaded());
    }

    void headingsOutOfOrderAreRefused()
    {
        QStringList lines = fixtureLines();
        const qsizetype byValue = lines.indexOf("  Address             Publics by Value");
        // Rules out both a missing heading (-1) and one already at the top, where moving it would
        // change nothing.
        QVERIFY(byValue > 0);
        // All headings remain, but "Publics by Value" now stands before the segments, so only the
        // order can be the cause of the refusal.
        lines.prepend(lines.takeAt(byValue));
        TVOXMapFile map;
        QVERIFY_THROWS_EXCEPTION(SerScopeError, map.load(lines, QStringLiteral("x.map")));
    }

    void unreadableOrMalformedFilesLeaveTheMapUnloaded()
    {
        QTemporaryDir dir;
        QVERIFY(!TVOXMapFile(dir.filePath("missing.map")).loaded());
        QFile bad(dir.filePath("bad.map"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        // A valid segment section with nothing after it: the file can be read but lacks the later
        // headings.
        bad.write(
            "Detailed map of segments\r\n 0001:00000000 00000800 C=CODE M=System ACBP=A9\r\n");
        // Closing flushes the buffered bytes; the map opens the same file by name on the next
        // line.
        bad.close();
        QVERIFY(!TVOXMapFile(bad.fileName()).loaded());
        // Windows line ends are read like Unix ones.
        QFile crlf(dir.filePath("crlf.map"));
        QVERIFY(crlf.open(QIODevice::WriteOnly));
        // Opened without text mode, so the line ends are written exactly as joined.
        crlf.write(fixtureLines().join(QStringLiteral("\r\n")).toLatin1());
        crlf.close();
        const TVOXMapFile map(crlf.fileName());
        QVERIFY(map.loaded());
        // A row with a carriage return left at its end must still be parsed, so a line number is
        // checked and not only loaded().
        QCOMPARE(map.lineAt(QStringLiteral("SerScopeU"), 0xC44), QStringLiteral("215"));
    }
};

QTEST_GUILESS_MAIN(TestMapFile)
#include "tst_mapfile.moc"
