/*
 * Checks that files beside the program are found whatever the letter case of their names, which
 * matters on case-sensitive file systems. The table test fills a fresh folder with the given files
 * and compares the path found with the one expected; the other test follows the settings file
 * through opening, reading and writing.
 */
#include "base/core/AppDir.h"
#include "base/core/IniFile.h"

#include "support/TempAppDir.h"

// Qt
#include <QtTest>

class TestAppDir : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sideFilesAreFoundInAnyLetterCase_data()
    {
        QTest::addColumn<QStringList>("present"); // files in the program folder
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("found");
        QTest::newRow("as spelled") << QStringList{"SerScope.rtf"} << "SerScope.rtf"
                                    << "SerScope.rtf";
        QTest::newRow("in capitals") << QStringList{"SERSCOPE.RTF"} << "SerScope.rtf"
                                     << "SERSCOPE.RTF";
        QTest::newRow("the exact spelling first")
            << QStringList{"SERSCOPE.RTF", "SerScope.rtf"} << "SerScope.rtf"
            << "SerScope.rtf";
        // With no exact match, the result must not depend on the order in which the folder lists
        // its files.
        QTest::newRow("of other spellings always the same")
            << QStringList{"serscope.rtf", "SERSCOPE.RTF"} << "SerScope.rtf"
            << "SERSCOPE.RTF";
        QTest::newRow("folder and file")
            << QStringList{"PROTOKOLY/MODBUS.INI"} << "Protokoly/ModBus.ini"
            << "PROTOKOLY/MODBUS.INI";
        // The part that exists takes its spelling from the disk, and the missing rest keeps the
        // spelling asked for.
        QTest::newRow("folder found, file missing")
            << QStringList{"protokoly/Conel.ini"} << "Protokoly/ModBus.ini"
            << "protokoly/ModBus.ini";
        QTest::newRow("missing: as spelled") << QStringList{"Other.rtf"} << "SerScope.rtf"
                                             << "SerScope.rtf";
        QTest::newRow("a longer name is another file")
            << QStringList{"SerScope.rtf.bak"} << "SerScope.rtf"
            << "SerScope.rtf";
    }
    void sideFilesAreFoundInAnyLetterCase()
    {
        QFETCH(QStringList, present);
        QFETCH(QString, asked);
        QFETCH(QString, found);
        TempAppDir dir;
        for (const QString& name : present)
            dir.writeFile(name, "x");
        // Both functions must agree: a side file is looked up relative to the program folder.
        QCOMPARE(App::SideFilePath(asked), dir.file(found));
        QCOMPARE(App::PathIgnoringCase(dir.path(), asked), dir.file(found));
    }

    // SerScope.INI copied from Windows as SERSCOPE.INI is read and written where it is.
    void settingsFileInCapitalsIsUsed()
    {
        TempAppDir dir;
        dir.writeFile("SERSCOPE.INI", "[Booleans]\r\nShowProtocols=1\r\n");
        // Opened after the file is in place, so that the lookup can find the capitals spelling.
        App::OpenProgramSettings();
        QVERIFY(App::ProgramSettings().readBool("Booleans", "ShowProtocols", false));
        QVERIFY(App::ProgramSettings().writeString("Values", "SendPeriod", "500"));
        // Writing must not create a second file under the usual spelling, or the settings would be
        // split between two files.
        QVERIFY(!QFile::exists(dir.file("SerScope.INI")));
        QCOMPARE(IniFile(dir.file("SERSCOPE.INI")).readString("Values", "SendPeriod"), "500");
    }
};

// No widgets are used here, so a QCoreApplication is enough and no display is needed.
QTEST_GUILESS_MAIN(TestAppDir)
#include "tst_appdir.moc"
