/*
 * Pins down the helpers that convert between text, bytes, numbers and time stamps, along with text
 * search, upper case, Windows-1250 and some system texts. Most of the cases are tables of edge
 * values. They show that the helpers report bad input in different ways: hex to bytes gives an
 * empty array, hex to a value gives -1 or raises ConvertError, and a malformed time stamp raises
 * it too. Callers depend on these differences, and also on search positions that count from 1.
 */
#include "base/core/Conversions.h"
#include "base/core/Errors.h"

// Qt
#include <QtTest>

using namespace Conv;

class TestConversions : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Malformed text gives an empty array, the same result as empty text, and does not raise. With
    // the space column set, zero bytes come out as spaces.
    void hexTextToBytes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("space");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << "" << false << QByteArray();
        // Five digits leave the last one without a partner. The whole text is refused; the two
        // complete bytes are not returned.
        QTest::newRow("odd length") << "4142F" << false << QByteArray();
        QTest::newRow("odd, 4") << "4" << false << QByteArray();
        QTest::newRow("space inside") << "41 42" << false << QByteArray();
        QTest::newRow("non-digit") << "4G" << false << QByteArray();
        QTest::newRow("0x prefix") << "0x41" << false << QByteArray();
        QTest::newRow("mixed case") << "aB" << false << QByteArray("\xAB", 1);
        // The explicit length is needed because the literal holds a zero byte, at which the array
        // would otherwise end.
        QTest::newRow("zero kept") << "410042" << false << QByteArray("A\0B", 3);
        // The same digits as above, but 00 becomes 0x20, so the result is "A B".
        QTest::newRow("zero as space") << "410042" << true << QByteArray("A B");
        QTest::newRow("all high") << "FF80" << true << QByteArray("\xFF\x80", 2);
    }
    void hexTextToBytes()
    {
        QFETCH(QString, text);
        QFETCH(bool, space);
        QFETCH(QByteArray, bytes);
        QCOMPARE(HexTextToBytes(text, space), bytes);
    }

    void bytesToHexTextIsUpperCaseWithoutSeparators()
    {
        QCOMPARE(BytesToHexText(QByteArray("\x41\x00\xFF", 3)), QStringLiteral("4100FF"));
        QCOMPARE(BytesToHexText({}), QString());
    }

    // A character that is no hex digit has two outcomes, depending on its code: those above '9'
    // give -1 here, while those below '0' raise an exception, as the next table shows.
    void hexTextToValue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("value");
        QTest::newRow("empty") << "" << qint64(0);
        QTest::newRow("byte") << "ff" << qint64(255);
        QTest::newRow("word") << "1234" << qint64(0x1234);
        QTest::newRow("bad above 9") << "1G" << qint64(-1);
        // The text is judged from the left. G comes first and gives -1, so the space behind it
        // never gets to raise.
        QTest::newRow("first offender decides") << "G " << qint64(-1);
        // Sixteen digits with the top bit clear are the largest value that fits the signed result.
        QTest::newRow("long") << "7FFFFFFFFFFFFFFF" << std::numeric_limits<qint64>::max();
    }
    void hexTextToValue()
    {
        QFETCH(QString, text);
        QFETCH(qint64, value);
        QCOMPARE(HexTextToValue(text), value);
    }

    // The space (0x20), the comma (0x2C) and the control character (0x01) all have codes below '0'
    // (0x30).
    void hexTextToValueRaisesBelowZeroDigit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("digit and space") << "1 ";
        QTest::newRow("comma") << ",";
        QTest::newRow("control") << QString(QChar(1));
    }
    void hexTextToValueRaisesBelowZeroDigit()
    {
        QFETCH(QString, text);
        QVERIFY_THROWS_EXCEPTION(ConvertError, (void)HexTextToValue(text));
    }

    // Hex text is filled up to whole bytes, binary text is not: 5 gives "05" but "101", and 256
    // needs a second byte and gives "0100".
    void valueTexts_data()
    {
        QTest::addColumn<quint64>("value");
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QString>("bin");
        QTest::newRow("0") << quint64(0) << "00"
                           << "0";
        QTest::newRow("5") << quint64(5) << "05"
                           << "101";
        QTest::newRow("10") << quint64(10) << "0A"
                            << "1010";
        QTest::newRow("128") << quint64(128) << "80"
                             << "10000000";
        QTest::newRow("255") << quint64(255) << "FF"
                             << "11111111";
        QTest::newRow("256") << quint64(256) << "0100"
                             << "100000000";
        QTest::newRow("4660") << quint64(4660) << "1234"
                              << "1001000110100";
    }
    void valueTexts()
    {
        QFETCH(quint64, value);
        QFETCH(QString, hex);
        QFETCH(QString, bin);
        QCOMPARE(ValueToHexText(value), hex);
        QCOMPARE(ValueToBinText(value), bin);
    }

    void timeStampText_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("text");
        QTest::newRow("padding") << QTime(9, 5, 3, 7) << "09:05:03.007";
        QTest::newRow("last ms of day") << QTime(23, 59, 59, 999) << "23:59:59.999";
        QTest::newRow("50 ms past midnight") << QTime(0, 0, 0, 50) << "00:00:00.050";
    }
    void timeStampText()
    {
        QFETCH(QTime, time);
        QFETCH(QString, text);
        // The caller chooses both separators: the first goes between hours, minutes and seconds,
        // the second before the milliseconds.
        QCOMPARE(TimeStampText(time, u':', u'.'), text);
    }

    void timeStampDiffText_data()
    {
        QTest::addColumn<QString>("later");
        QTest::addColumn<QString>("earlier");
        QTest::addColumn<QString>("diff");
        // From 11:59:59.990 there are 10 ms to noon and 1005 ms after it, together 1.015 seconds.
        QTest::newRow("across minute") << "12:00:01.005"
                                       << "11:59:59.990"
                                       << "00:00:01.015";
        // Swapping the stamps gives the same text, so the difference carries no sign.
        QTest::newRow("reversed") << "11:59:59.990"
                                  << "12:00:01.005"
                                  << "00:00:01.015";
        // An earlier stamp of "Není" is returned as it is. The later one is not parsed in that
        // case, or "garbage" would raise.
        QTest::newRow("none") << "garbage"
                              << "Není"
                              << "Není";
        // Fields need no leading zeros on input. The last one is a count of milliseconds, not a
        // decimal fraction: .4 means 4 ms and comes out as .004.
        QTest::newRow("wide fields") << "1:2:3.4"
                                     << "0:0:0.0"
                                     << "01:02:03.004";
    }
    void timeStampDiffText()
    {
        QFETCH(QString, later);
        QFETCH(QString, earlier);
        QFETCH(QString, diff);
        QCOMPARE(TimeStampDiffText(later, earlier), diff);
    }

    void timeStampDiffTextRaisesOnMalformedStamp()
    {
        // The first stamp lacks its seconds and milliseconds; in the next check all fields are
        // there but one holds a letter.
        QVERIFY_THROWS_EXCEPTION(ConvertError, (void)TimeStampDiffText("12:00", "11:00:00.000"));
        QVERIFY_THROWS_EXCEPTION(ConvertError,
                                 (void)TimeStampDiffText("12:x0:00.000", "11:00:00.000"));
    }

    void czechUpperCase()
    {
        QCOMPARE(CzechUpperCase(QStringLiteral("příliš žluťoučký kůň ďábelské ódy")),
                 QStringLiteral("PŘÍLIŠ ŽLUŤOUČKÝ KŮŇ ĎÁBELSKÉ ÓDY"));
        // These letters are not part of the Czech alphabet and must stay in lower case, which
        // rules out a general Unicode conversion.
        QCOMPARE(CzechUpperCase(QStringLiteral("äöľĺŕ")), QStringLiteral("äöľĺŕ"));
    }

    // Positions count from 1, and last is the position of the final matched character. In "a.b.c"
    // the dots are at 2 and 4, so a search from 3 finds 4 to 4.
    void findFrom_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("caseSensitive");
        QTest::addColumn<bool>("found");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::newRow("dot from 1") << 1 << "a.b.c"
                                    << "." << true << true << 2 << 2;
        QTest::newRow("dot from 3") << 3 << "a.b.c"
                                    << "." << true << true << 4 << 4;
        QTest::newRow("past end") << 5 << "a.b.c"
                                  << "." << true << false << 0 << 0;
        // An empty pattern is never found, although many search functions would match it at the
        // start.
        QTest::newRow("empty pattern") << 1 << "abc"
                                       << "" << false << false << 0 << 0;
        // Six letters starting at position 3 end at 8. Ignoring case has to work for accented
        // letters as well.
        QTest::newRow("czech case") << 1 << "xxŘÍDÍCÍ"
                                    << "řídící" << false << true << 3 << 8;
        QTest::newRow("case matters") << 1 << "ABC"
                                      << "b" << true << false << 0 << 0;
    }
    void findFrom()
    {
        QFETCH(int, start);
        QFETCH(QString, text);
        QFETCH(QString, pattern);
        QFETCH(bool, caseSensitive);
        QFETCH(bool, found);
        QFETCH(int, first);
        QFETCH(int, last);
        const Match m = FindFrom(start, text, pattern, caseSensitive);
        QCOMPARE(m.found, found);
        QCOMPARE(ContainsFrom(start, text, pattern, caseSensitive), found);
        // Without a match the positions have no agreed value, so they are left unchecked.
        if (found) {
            QCOMPARE(m.first, first);
            QCOMPARE(m.last, last);
        }
    }

    void replaceAllFromKeepsTheHead()
    {
        // Position 3 is the second "a". The "aX" before it is kept, and the rest, "aXaX", becomes
        // "ayyayy".
        QCOMPARE(ReplaceAllFrom(3, "aXaXaX", "x", "yy", false), QStringLiteral("aXayyayy"));
        // Inserted text is not searched again. Three letters become six, where a repeated search
        // would never end.
        QCOMPARE(ReplaceAllFrom(1, "aaa", "a", "aa", true), QStringLiteral("aaaaaa"));
        QCOMPARE(ReplaceAllFrom(1, "aXa", "x", "-", true), QStringLiteral("aXa"));
    }

    void directoryHelper()
    {
        // An empty path stays empty; a separator added to it would turn it into the root
        // directory.
        QCOMPARE(IncludeTrailingSeparator(""), QString());
        QCOMPARE(IncludeTrailingSeparator("/opt/x"), QStringLiteral("/opt/x/"));
        QCOMPARE(IncludeTrailingSeparator("/opt/x/"), QStringLiteral("/opt/x/"));
    }

    // Windows-1250 leaves a few byte values unassigned. They too must become one character each
    // and return unchanged, or received data would be altered by showing it as text.
    void windows1250RoundTripsEveryByte()
    {
        QByteArray all(256, '\0');
        for (int i = 0; i < 256; ++i)
            all[i] = char(i);
        const QString text = BytesToText(all);
        QCOMPARE(text.size(), 256);
        QCOMPARE(TextToBytes(text), all);
        QCOMPARE(TextToBytes(QStringLiteral("Ššč€")), QByteArray("\x8A\x9A\xE8\x80"));
        // Control bytes are shown by their Unicode control pictures, at 0x2400 plus the code: 0x0D
        // gives 0x240D.
        QCOMPARE(VisibleChar('\0'), QChar(0x2400));
        QCOMPARE(VisibleChar('\r'), QChar(0x240D));
        QCOMPARE(VisibleChar('\x8A'), QChar(u'Š'));
    }

    void processorName()
    {
        const QByteArray info = "processor\t: 0\nvendor_id\t: GenuineIntel\n"
                                "model name\t:   Intel(R) Xeon(R) CPU @ 2.20GHz\n"
                                "cpu MHz\t\t: 2199.998\n\nprocessor\t: 1\nmodel name\t: Other\n";
        // The name and clock of the first processor are used, with the padding removed and
        // 2199.998 rounded to 2200. The second model name is ignored.
        QCOMPARE(ProcessorNameFromCpuInfo(info),
                 QStringLiteral("Intel(R) Xeon(R) CPU @ 2.20GHz (2200 MHz)"));
        QCOMPARE(ProcessorNameFromCpuInfo("processor : 0\n"), QString());
    }

    void fileVersionText()
    {
        QCOMPARE(FileVersionText("SerScope", "040504E2", "ProductName"),
                 QStringLiteral("Serialscope"));
        // Only the shape is checked, four numbers with three dots between them, so a new version
        // does not break the test.
        QCOMPARE(FileVersionText("SerScope", "040504E2", "FileVersion").count(u'.'), 3);
        // A different block or an unknown value name gives empty text and not an error.
        QCOMPARE(FileVersionText("SerScope", "040904E4", "ProductName"), QString());
        QCOMPARE(FileVersionText("SerScope", "040504E2", "NoSuchValue"), QString());
    }
};

QTEST_GUILESS_MAIN(TestConversions)
#include "tst_conversions.moc"
