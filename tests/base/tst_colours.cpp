/*
 * Checks how colours turn into text and back, how the palette finds them, and how the program
 * options carry colours, switches and the store bound to and from SerScope.INI. QtTest runs a slot
 * once for each row of its _data partner, and QFETCH hands over the columns. Tests of the options
 * first create a TempAppDir, which holds the settings file. Where a prepared file matters, it is
 * written before App::OpenProgramSettings, and ProgramOptions::Current then shows what was read.
 * Changes are made on a copy of the options, written to App::ProgramSettings and looked up in the
 * file.
 */
#include "base/core/AppDir.h"
#include "base/core/Colours.h"
#include "base/core/IniFile.h"
#include "base/core/ProgramOptions.h"

#include "support/TempAppDir.h"

// Qt
#include <QtTest>

using OptionalColour = std::optional<ColourValue>;
// QtTest keeps column values by meta-type, so addColumn and QFETCH can carry the optional only
// once it is declared here.
Q_DECLARE_METATYPE(OptionalColour)

class TestColours : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void colourFromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<OptionalColour>("colour");
        // An empty optional means that the text is no colour. It has to differ from black, whose
        // value 0 is a valid result.
        const OptionalColour none;
        // Red sits in the low byte and blue in the third, so yellow, full red and green without
        // blue, is 0x00FFFF.
        QTest::newRow("name") << "clYellow" << OptionalColour(0x00FFFF);
        QTest::newRow("name in any case") << "CLyellow" << OptionalColour(0x00FFFF);
        QTest::newRow("default spelling") << "Clblack" << OptionalColour(0x000000);
        QTest::newRow("system colour") << "clWindow" << OptionalColour(0x80000005);
        QTest::newRow("hex number") << "$000080FF" << OptionalColour(0x000080FF);
        QTest::newRow("decimal number") << "255" << OptionalColour(0x0000FF);
        QTest::newRow("system colour as number") << "$80000008" << OptionalColour(0x80000008);
        // The same 32 bits read as a signed number: 4294967296 - 2147483643 = 2147483653, which is
        // 0x80000005, the value of clWindow.
        QTest::newRow("signed system colour") << "-2147483643" << OptionalColour(0x80000005);
        QTest::newRow("empty") << "" << none;
        QTest::newRow("garbage") << "zelená" << none;
        QTest::newRow("unknown name") << "clChartreuse" << none;
        QTest::newRow("dollar alone") << "$" << none;
        QTest::newRow("not hex") << "$12G4" << none;
        // One above 0xFFFFFF, the largest plain colour, and without the top bit that marks system
        // colours.
        QTest::newRow("above plain colours") << "$01000000" << none;
        // The top bit alone is not enough: the low part must also belong to a known system colour.
        QTest::newRow("unknown system colour") << "$800000FF" << none;
        QTest::newRow("beyond 32 bits") << "99999999999" << none;
        // As 32 bits this would be 0xFFFFFFFF, which has the top bit set but matches no system
        // colour, so accepting signed numbers does not let it in.
        QTest::newRow("negative plain") << "-1" << none;
    }
    void colourFromText()
    {
        QFETCH(QString, text);
        QFETCH(OptionalColour, colour);
        QCOMPARE(ColourFromText(text), colour);
    }

    void colourToTextUsesNamesWhenThereAreNames_data()
    {
        QTest::addColumn<ColourValue>("colour");
        QTest::addColumn<QString>("text");
        QTest::newRow("palette colour") << ColourValue(0x00FFFF) << "clYellow";
        QTest::newRow("black") << ColourValue(0) << "clBlack";
        QTest::newRow("system colour") << ColourValue(0x80000005) << "clWindow";
        // A colour without a name is written as a dollar sign and eight hex digits, padded with
        // zeros.
        QTest::newRow("no name") << ColourValue(0x000080FF) << "$000080FF";
    }
    void colourToTextUsesNamesWhenThereAreNames()
    {
        QFETCH(ColourValue, colour);
        QFETCH(QString, text);
        QCOMPARE(ColourToText(colour), text);
        // Reading the text back must give the same value, or colours would change each time the
        // options are saved and loaded.
        QCOMPARE(ColourFromText(text), OptionalColour(colour));
    }

    void paletteIndexComparesRgb_data()
    {
        QTest::addColumn<ColourValue>("colour");
        QTest::addColumn<int>("index");
        QTest::newRow("black") << ColourValue(0x000000) << 0;
        QTest::newRow("silver before gray") << ColourValue(0xC0C0C0) << 7;
        QTest::newRow("red") << ColourValue(0x0000FF) << 9;
        QTest::newRow("white") << ColourValue(0xFFFFFF) << 15;
        // The -1 is this table's own mark for a missing colour; the palette itself returns an
        // empty optional.
        QTest::newRow("not in the palette") << ColourValue(0x000080FF) << -1;
    }
    void paletteIndexComparesRgb()
    {
        QFETCH(ColourValue, colour);
        QFETCH(int, index);
        QCOMPARE(ColourPalette::IndexOf(colour).value_or(-1), index);
        // At takes a palette position, so it is asked only when IndexOf found one. The two must be
        // inverses of each other.
        if (index >= 0)
            QCOMPARE(ColourPalette::At(index), colour);
    }

    void firstStartGivesDefaults()
    {
        TempAppDir dir;
        const ProgramOptions& o = ProgramOptions::Current();
        // The cast from a counter relies on the switches being numbered from 0 without gaps up to
        // kBehaviourSwitchCount. A failure prints the key of the switch that is off.
        for (int i = 0; i < kBehaviourSwitchCount; ++i)
            QVERIFY2(o.isOn(BehaviourSwitch(i)), Describe(BehaviourSwitch(i)).key);
        // A ColourPair lists the font first and the brush second: here black text on yellow.
        QCOMPARE(o.pair(Highlight::Offset), (ColourPair{0x000000, 0x00FFFF}));
        QCOMPARE(o.pair(Highlight::Fnd), (ColourPair{0x0000FF, 0x800000}));
        QCOMPARE(o.pair(Highlight::Copy), (ColourPair{0x000000, 0x0000FF}));
        QCOMPARE(o.pair(Highlight::Zvyraz), (ColourPair{0xFFFFFF, 0x808080}));
        QCOMPARE(o.pair(Highlight::ZvyrazSndr), (ColourPair{0x000000, 0x0000FF}));
        QCOMPARE(o.pair(Highlight::ZvyrazRcvr), (ColourPair{0x000000, 0x00FF00}));
        // Asking for the options must not create the file; it appears only when something is
        // written.
        QVERIFY(!QFile::exists(dir.file("SerScope.INI")));
    }

    void badColourValuesGiveTheKeysDefaults()
    {
        TempAppDir dir;
        // Two values here are usable, OFFSETBRUSH and CopyBrush, and they must get through
        // although the section and a key are spelled in another case. The others fail in different
        // ways: empty, beyond 32 bits, only commas, text after a name, a negative plain number and
        // bytes that are no text for a colour.
        dir.writeFile("SerScope.INI", "[colors]\r\n"
                                      "OffsetFont=\r\n"
                                      "OFFSETBRUSH=clPurple\r\n"
                                      "FndFont=$FFFFFFFFFF\r\n"
                                      "FndBrush=,,,\r\n"
                                      "CopyFont=clYellow=1\r\n"
                                      "CopyBrush=$000080FF\r\n"
                                      "ZvyrazFont=-5\r\n"
                                      "garbage line\r\n"
                                      "ZvyrazSndrBrush=\xff\xfe\r\n");
        App::OpenProgramSettings();
        const ProgramOptions& o = ProgramOptions::Current();
        // Each half of a pair falls back by itself: the empty font gives black while the brush
        // beside it is taken from the file as purple.
        QCOMPARE(o.pair(Highlight::Offset), (ColourPair{0x000000, 0x800080}));
        QCOMPARE(o.pair(Highlight::Fnd), (ColourPair{0x0000FF, 0x800000}));
        // The value of CopyFont is all that follows the first equals sign, "clYellow=1", so it is
        // no colour name and the font stays black.
        QCOMPARE(o.pair(Highlight::Copy), (ColourPair{0x000000, 0x000080FF}));
        // ZvyrazBrush is not in the file at all, and a missing key gives the same default as an
        // unreadable one.
        QCOMPARE(o.pair(Highlight::Zvyraz), (ColourPair{0xFFFFFF, 0x808080}));
        QCOMPARE(o.pair(Highlight::ZvyrazSndr), (ColourPair{0x000000, 0x0000FF}));
    }

    void writeKeepsSectionAndKeyOrder()
    {
        TempAppDir dir;
        // A copy, so the changes below do not touch the options that Current() refers to.
        ProgramOptions o = ProgramOptions::Current();
        o.setOn(BehaviourSwitch::ConfirmEndSaving, false);
        o.setPair(Highlight::Fnd, {0x000080FF, 0x00FFFF});
        QVERIFY(o.write(App::ProgramSettings()));
        // Splitting at either kind of line end and skipping empty parts leaves only the order and
        // the text of the lines to compare.
        const QStringList lines = QString::fromLatin1(dir.readFile("SerScope.INI"))
                                      .split(QRegularExpression("\r?\n"), Qt::SkipEmptyParts);
        // The defaults are written out too, not just the two changed entries. No [Values] section
        // appears, because no store bound is set.
        const QStringList expected{
            "[BOOLEANS]",
            "CB_Set_ShowInfoSucSave=1",
            "CB_Set_ShowInfoSucLoad=1",
            "CB_Set_ShowInfoSelSaving=1",
            "CB_Set_ConfirmEraseWin=1",
            "CB_Set_ConfirmLoadData=1",
            "CB_Set_ConfirmEndSaving=0",
            "CB_Set_PauseAfterLoadData=1",
            "CB_Set_ConfirmOnHalt=1",
            "[Colors]",
            "OffsetFont=clBlack",
            "OffsetBrush=clYellow",
            "ZvyrazFont=clWhite",
            "ZvyrazBrush=clGray",
            "CopyFont=clBlack",
            "CopyBrush=clRed",
            "FndFont=$000080FF",
            "FndBrush=clYellow",
            "ZvyrazSndrFont=clBlack",
            "ZvyrazSndrBrush=clRed",
            "ZvyrazRcvrFont=clBlack",
            "ZvyrazRcvrBrush=clLime",
        };
        QCOMPARE(lines, expected);
        // A new object reading through a new IniFile can know the changed values only from the
        // disk.
        ProgramOptions back;
        back.read(IniFile(dir.file("SerScope.INI")));
        QVERIFY(!back.isOn(BehaviourSwitch::ConfirmEndSaving));
        QCOMPARE(back.pair(Highlight::Fnd), (ColourPair{0x000080FF, 0x00FFFF}));
    }

    // "Maximální velikost záznamu": [Values] MaxStoreMiB, read back as written; a file without
    // it gets it only once a bound is set.
    void storeBoundIsReadAndWritten_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<qint64>("read");
        QTest::addColumn<qint64>("set");
        QTest::addColumn<QString>("written"); // empty: no key
        QTest::newRow("none, stays none") << QByteArray() << qint64(0) << qint64(0) << "";
        QTest::newRow("none, set") << QByteArray() << qint64(0) << qint64(512) << "512";
        // Once the key is in the file, removing the bound writes 0 instead of deleting the key.
        QTest::newRow("set, removed")
            << QByteArray("[Values]\r\nMaxStoreMiB=64\r\n") << qint64(64) << qint64(0) << "0";
        QTest::newRow("negative is none")
            << QByteArray("[Values]\r\nMaxStoreMiB=-5\r\n") << qint64(0) << qint64(0) << "0";
        QTest::newRow("not a number is none")
            << QByteArray("[Values]\r\nMaxStoreMiB=viel\r\n") << qint64(0) << qint64(7) << "7";
        // The limit is 16 * 1024 * 1024 = 16777216 MiB. A larger number is cut down to it, not
        // treated as unreadable.
        QTest::newRow("beyond 16 TiB is 16 TiB")
            << QByteArray("[Values]\r\nMaxStoreMiB=99999999999\r\n") << ProgramOptions::kMaxStoreMiB
            << ProgramOptions::kMaxStoreMiB << "16777216";
    }
    void storeBoundIsReadAndWritten()
    {
        QFETCH(QByteArray, file);
        QFETCH(qint64, read);
        QFETCH(qint64, set);
        QFETCH(QString, written);
        TempAppDir dir;
        // Rows with empty content test a missing file, not an empty one.
        if (!file.isEmpty())
            dir.writeFile("SerScope.INI", file);
        App::OpenProgramSettings();
        ProgramOptions o = ProgramOptions::Current();
        QCOMPARE(o.maxStoreMiB(), read);
        o.setMaxStoreMiB(set);
        QVERIFY(o.write(App::ProgramSettings()));
        const IniFile ini(dir.file("SerScope.INI"));
        QCOMPARE(ini.valueExists("Values", "MaxStoreMiB"), !written.isEmpty());
        QCOMPARE(ini.readString("Values", "MaxStoreMiB"), written);
        // Opening the settings again makes Current() show what the file now holds, so the bound is
        // followed through a full save and load.
        App::OpenProgramSettings();
        QCOMPARE(ProgramOptions::Current().maxStoreMiB(), set);
    }

    void existingBooleansSectionIsWrittenInPlace()
    {
        TempAppDir dir;
        dir.writeFile("SerScope.INI", "[Booleans]\r\nOpen=1\r\nCB_Set_ConfirmOnHalt=1\r\n");
        App::OpenProgramSettings();
        ProgramOptions o = ProgramOptions::Current();
        o.setOn(BehaviourSwitch::ConfirmOnHalt, false);
        QVERIFY(o.write(App::ProgramSettings()));
        const IniFile ini(dir.file("SerScope.INI"));
        // The two are the existing [Booleans] and the added colours. A third would mean that
        // [BOOLEANS] had been appended instead of matched regardless of case.
        QCOMPARE(ini.sections().size(), 2);
        // The fallback is the opposite of the expected value here and in the next check, so a lost
        // key fails the test. Open is no option of the program and must survive the write.
        QVERIFY(ini.readBool("Booleans", "Open", false));
        QVERIFY(!ini.readBool("BOOLEANS", "CB_Set_ConfirmOnHalt", true));
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The .moc include must follow
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestColours)
#include "tst_colours.moc"
