/*
 * Feeds documents to Info::ReadRtf and compares the paragraphs it returns, lists of runs that pair
 * text with format, with expected ones. A table-driven test gives each rule of the reader a small
 * document of its own, with plain() and bold() building the expected runs; a run split or joined
 * at another place fails the row. The last test reads the file that NEWS_FILE names and checks its
 * broad shape.
 */
#include "info/core/RtfReader.h"

// Qt
#include <QtTest>

using Info::RtfParagraph;
using Info::RtfRun;

namespace {

RtfRun plain(const QString& text)
{
    return RtfRun{text};
}
RtfRun bold(const QString& text)
{
    return RtfRun{text, true};
}

} // namespace

class TestRtfReader : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readsTheCommonSubset_data()
    {
        QTest::addColumn<QByteArray>("rtf");
        QTest::addColumn<QList<RtfParagraph>>("paragraphs");
        // The blank after a control word ends it and is not text. The last \par closes the second
        // paragraph without starting an empty third.
        QTest::newRow("paragraphs") << QByteArray("{\\rtf1\\ansi Prvni\\par Druhy\\par}")
                                    << QList<RtfParagraph>{{plain("Prvni")}, {plain("Druhy")}};
        QTest::newRow("bold, italic, underline")
            << QByteArray("{\\rtf1 a\\b b\\b0 c\\i i\\i0\\ul u\\ulnone\\ul0 d}")
            << QList<RtfParagraph>{{plain("a"), bold("b"), plain("c"), RtfRun{"i", false, true},
                                    RtfRun{"u", false, false, true}, plain("d")}};
        // \fs counts half points, so 32 becomes size 16. The closing brace alone ends bold and
        // size.
        QTest::newRow("groups restore the format")
            << QByteArray("{\\rtf1 x{\\b\\fs32 Nadpis}y}")
            << QList<RtfParagraph>{
                   {plain("x"), RtfRun{"Nadpis", true, false, false, 16}, plain("y")}};
        QTest::newRow("windows-1250 escapes")
            << QByteArray("{\\rtf1\\ansicpg1250 P\\'f8\\'edli\\'9a \\'9elu\\'9dou\\'e8k\\'fd}")
            << QList<RtfParagraph>{{plain(QStringLiteral("Příliš žluťoučký"))}};
        QTest::newRow("unicode with fallback")
            << QByteArray("{\\rtf1\\uc1 \\u353?\\u-3913?k{\\uc2\\u269\\'e8e}x}")
            << QList<RtfParagraph>{{plain(QStringLiteral("š\uF0B7kčx"))}};
        QTest::newRow("tables and destinations are skipped")
            << QByteArray("{\\rtf1{\\fonttbl{\\f0\\fswiss Arial;}}{\\colortbl;\\red255;}"
                          "{\\*\\generator Msftedit;}{\\info{\\title T}}\\f0 Text}")
            << QList<RtfParagraph>{{plain("Text")}};
        QTest::newRow("escaped symbols and named characters")
            << QByteArray("{\\rtf1 \\{a\\}\\\\\\tab b\\~c\\endash d\\line e\\bullet}")
            << QList<RtfParagraph>{{plain(QStringLiteral("{a}\\\tb\u00A0c\u2013d\u2028e\u2022"))}};
        QTest::newRow("plain resets, line ends are not text")
            << QByteArray("{\\rtf1\\b\\i A\r\nB\\plain C\\par\r\n\\par D}")
            << QList<RtfParagraph>{{RtfRun{"AB", true, true}, plain("C")}, {}, {plain("D")}};
        // Without the RTF header the bytes are split at line ends, and E8 and ED give č and í; the
        // final line end leaves an empty paragraph, unlike the last \par of the first row.
        QTest::newRow("not rich text")
            << QByteArray("Novinky\r\n\r\nVerze 1.0: oprava \xe8\xed\x73la\n")
            << QList<RtfParagraph>{
                   {plain("Novinky")}, {}, {plain(QStringLiteral("Verze 1.0: oprava čísla"))}, {}};
    }
    void readsTheCommonSubset()
    {
        QFETCH(QByteArray, rtf);
        QFETCH(QList<RtfParagraph>, paragraphs);
        QCOMPARE(Info::ReadRtf(rtf), paragraphs);
    }

    void shippedNewsFileReads()
    {
        QFile f(QStringLiteral(NEWS_FILE));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<RtfParagraph> news = Info::ReadRtf(f.readAll());
        QVERIFY(news.size() > 10);
        QCOMPARE(news.first().size(), 1);
        QVERIFY(news.first().first().bold);
        QVERIFY(
            news.first().first().text.startsWith(QStringLiteral("Serialscope – seznam novinek")));
        QString all;
        for (const RtfParagraph& p : news) {
            for (const RtfRun& r : p)
                all += r.text;
        }
        QVERIFY(all.contains(QStringLiteral("sériové lince")));
        QVERIFY(!all.contains(QLatin1Char('\\')) && !all.contains(QLatin1Char('{')));
    }
};

QTEST_GUILESS_MAIN(TestRtfReader)
#include "tst_rtfreader.moc"
