/*
 * Exercises the rules that keep a HEX text and an ASCII text in step while both stand for the same
 * bytes, without opening a window. The editor tests make a fresh ChangeEditor, drive it through
 * open, setMode, editHex, editAsc and pick, and then compare the two texts, the template names and
 * the tag. The remaining tests call AsciiEditText and PickerRow directly. Qt Test runs a slot
 * ending in _data first and then calls its partner once per row, so no state passes between rows.
 */
#include "protocols/core/ChangeEditor.h"

// Qt
#include <QtTest>

using namespace Proto;

class TestChangeEditor : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Switching to ASCII mode re-derives the HEX text from the ASCII edit: no byte may be lost.
    void asciiModeKeepsEveryByte_data()
    {
        QTest::addColumn<QString>("hex");
        QTest::newRow("zero inside") << "410042";
        QTest::newRow("zero only") << "00";
        QTest::newRow("line breaks and tab") << "0D0A09";
        QTest::newRow("delete and high bytes") << "7F80819AFF";
        // One of each value 00 to FF, so two bytes that shared a display character would be caught
        // when the text is turned back into bytes.
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all.append(char(b));
        // toHex() writes lower-case digits while the editor holds upper-case ones, so the expected
        // text is raised first.
        QTest::newRow("all 256 bytes") << QString::fromLatin1(all.toHex().toUpper());
    }
    void asciiModeKeepsEveryByte()
    {
        QFETCH(QString, hex);
        ChangeEditor editor;
        editor.open(hex, {});
        editor.setMode(ChangeMode::Ascii);
        QCOMPARE(editor.hexText(), hex);
        // Checks the way back on its own: the displayed characters alone must give the original
        // bytes.
        QCOMPARE(AsciiEditBytes(editor.ascText()), QByteArray::fromHex(hex.toLatin1()));
        editor.setMode(ChangeMode::Hex);
        QCOMPARE(editor.hexText(), hex);
    }

    void zeroAndControlBytesShowAsPictures()
    {
        // The length 5 is passed because the literal holds a zero byte, at which a plain C string
        // would end after "A". Byte 9A becomes š, its Windows-1250 letter.
        QCOMPARE(AsciiEditText(QByteArray("A\0\n\x7F\x9A", 5)), QString::fromUtf16(u"A␀␊␡š"));
    }

    void hexRuleFollowsOnlyValidText()
    {
        ChangeEditor editor;
        editor.editHex("4142");
        QCOMPARE(editor.ascText(), QStringLiteral("AB"));
        // The ASCII text changes only when the HEX text can be decoded, so half-typed input leaves
        // "AB" standing and just clears hexValid().
        editor.editHex("414"); // odd length: the ASCII edit keeps its text
        QCOMPARE(editor.ascText(), QStringLiteral("AB"));
        QVERIFY(!editor.hexValid());
        editor.editHex("41G2");
        QCOMPARE(editor.ascText(), QStringLiteral("AB"));
        QVERIFY(!editor.hexValid());
        // Empty text counts as valid and means no bytes, so here the ASCII text does follow.
        editor.editHex("");
        QCOMPARE(editor.ascText(), QString());
        QVERIFY(editor.hexValid());
        editor.editHex("4a");
        QCOMPARE(editor.hexText(), QStringLiteral("4A"));
        QVERIFY(editor.hexValid());
        // Switching with invalid HEX text takes the last valid bytes.
        editor.editHex("4");
        editor.setMode(ChangeMode::Ascii);
        QCOMPARE(editor.hexText(), QStringLiteral("4A"));
    }

    void typingInAsciiModeFillsHexAndClearsTemplateName()
    {
        ChangeEditor editor;
        editor.setMode(ChangeMode::Ascii);
        // A pick sets the text and remembers the template's name; the tag is built from the kind's
        // prefix and that name.
        editor.pick(TemplateKind::Ascii, {"Pozdrav", "Ahoj"});
        QCOMPARE(editor.hexText(), QStringLiteral("41686F6A"));
        QCOMPARE(editor.templateTag(), QStringLiteral("Asc: Pozdrav"));
        QCOMPARE(editor.templateContent(), QStringLiteral("Ahoj"));
        QCOMPARE(editor.templateKind(), TemplateKind::Ascii);
        // Typed text no longer comes from the template, so the name goes and the tag becomes empty
        // with it.
        editor.editAsc("ABC");
        QCOMPARE(editor.hexText(), QStringLiteral("414243"));
        QCOMPARE(editor.ascName(), QString());
        QCOMPARE(editor.templateTag(), QString());
        editor.editAsc("");
        QCOMPARE(editor.hexText(), QString());
    }

    void hexTemplateTagsInHexMode()
    {
        ChangeEditor editor;
        editor.pick(TemplateKind::Hex, {"Temp1", "0102"});
        QCOMPARE(editor.ascText(), AsciiEditText("\x01\x02"));
        QCOMPARE(editor.templateTag(), QStringLiteral("Hex: Temp1"));
        QCOMPARE(editor.templateContent(), QStringLiteral("0102"));
        editor.setMode(ChangeMode::Hex); // a mode click clears the names
        QCOMPARE(editor.templateTag(), QString());
    }

    void openTakesModeFromTag_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("hexName");
        QTest::addColumn<QString>("ascName");
        // The modes travel through the table as int and are cast back to ChangeMode in the test.
        const int hex = int(ChangeMode::Hex);
        const int asc = int(ChangeMode::Ascii);
        QTest::newRow("no tag keeps HEX") << hex << "" << hex << ""
                                          << "";
        QTest::newRow("no tag keeps ASCII") << asc << "" << asc << ""
                                            << "";
        QTest::newRow("HEX tag") << asc << "Hex: Temp1" << hex << "Temp1"
                                 << "";
        // The prefix is matched without regard to case, while the name after it keeps its
        // spelling: "hEx: t" gives "t".
        QTest::newRow("tag letter case") << asc << "hEx: t" << hex << "t"
                                         << "";
        QTest::newRow("ASCII tag") << hex << "Asc: Pozdrav" << asc << ""
                                   << "Pozdrav";
    }
    void openTakesModeFromTag()
    {
        QFETCH(int, before);
        QFETCH(QString, tag);
        QFETCH(int, mode);
        QFETCH(QString, hexName);
        QFETCH(QString, ascName);
        ChangeEditor editor;
        editor.setMode(ChangeMode(before));
        editor.open("4142", tag);
        QCOMPARE(int(editor.mode()), mode);
        QCOMPARE(editor.hexText(), QStringLiteral("4142"));
        QCOMPARE(editor.ascText(), QStringLiteral("AB"));
        QCOMPARE(editor.hexName(), hexName);
        QCOMPARE(editor.ascName(), ascName);
    }

    void openingAnInvalidFieldDoesNotInheritThePreviousText()
    {
        ChangeEditor editor;
        editor.open("414243", {});
        editor.setMode(ChangeMode::Ascii);
        // In ASCII mode the HEX text is derived from the bytes, and "ZZ" has none, so both texts
        // end up empty instead of keeping 414243.
        editor.open("ZZ", {});
        QCOMPARE(editor.ascText(), QString());
        QCOMPARE(editor.hexText(), QString());
        editor.setMode(ChangeMode::Hex);
        // In HEX mode the unreadable text stays visible so the user can correct it.
        editor.open("ZZ", {});
        QCOMPARE(editor.hexText(), QStringLiteral("ZZ"));
        QCOMPARE(editor.ascText(), QString());
    }

    void pickerRow()
    {
        const QList<FrameTemplate> list{{"a", "01"}, {"b", "02"}, {"c", "02"}};
        // The lookup goes by content and the first match wins: "b" and "c" both hold 02, so row 1
        // is returned. Without a match row 0 is offered, and -1 means there is no row to select.
        QCOMPARE(PickerRow(list, "02"), 1);
        QCOMPARE(PickerRow(list, "03"), 0);
        QCOMPARE(PickerRow({}, "01"), -1);
    }
};

// A guiless main is enough because no widget is made. The moc include below is needed since the
// Q_OBJECT class is declared in a .cpp.
QTEST_GUILESS_MAIN(TestChangeEditor)
#include "tst_changeeditor.moc"
