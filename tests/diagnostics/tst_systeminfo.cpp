/*
 * Checks the texts that describe the computer, built from given kernel, os-release and meminfo
 * data so that the results are exact. Only the last test reads the running system, and it can
 * check no more than the form of the texts. It expects to run on Linux.
 */
#include "diagnostics/core/TVOXWindows.h"

// Qt
#include <QtTest>

class TestSystemInfo : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void systemDescriptionFromKernelAndOsRelease_data()
    {
        QTest::addColumn<QString>("release");
        QTest::addColumn<QByteArray>("osRelease");
        QTest::addColumn<QString>("description");
        // The kernel release is cut after its three numbers, and PRETTY_NAME is preferred to NAME
        // and freed of its quotes.
        QTest::newRow("debian") << "6.1.0-18-amd64"
                                << QByteArray("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian "
                                              "GNU/Linux 12 (bookworm)\"\nID=debian\n")
                                << "Linux v6.1.0 Debian GNU/Linux 12 (bookworm)";
        // A missing third number is filled with 0, so 5.15 becomes 5.15.0.
        QTest::newRow("two numbers, unquoted")
            << "5.15" << QByteArray("PRETTY_NAME=Alpine\n") << "Linux v5.15.0 Alpine";
        // Without PRETTY_NAME the text is NAME and VERSION joined by a space. Single and double
        // quotes are both removed.
        QTest::newRow("no pretty name")
            << "6.8.12+rpt" << QByteArray("NAME='Fedora'\nVERSION=\"40 (Workstation)\"\n")
            << "Linux v6.8.12 Fedora 40 (Workstation)";
        // With no distribution name the text ends after the version, without a trailing space.
        QTest::newRow("no os-release") << "4.19.0" << QByteArray() << "Linux v4.19.0";
    }
    void systemDescriptionFromKernelAndOsRelease()
    {
        QFETCH(QString, release);
        QFETCH(QByteArray, osRelease);
        QFETCH(QString, description);
        QCOMPARE(Diag::SystemDescriptionText(QStringLiteral("Linux"), release, osRelease),
                 description);
    }

    void memoryInWholeMegabytesWithSeparators_data()
    {
        QTest::addColumn<quint64>("bytes");
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("text");
        QTest::newRow("C") << quint64(16384) * 1048576 << QLocale::c() << "16,384 MB";
        // The Czech group separator is a no-break space, so an ordinary space here would not
        // compare equal.
        QTest::newRow("Czech") << quint64(16384) * 1048576 << QLocale(QLocale::Czech)
                               << QStringLiteral("16\u00A0384 MB");
        // A megabyte is 1048576 bytes, so half is 524288; one byte less rounds down to 0.
        QTest::newRow("just under half") << quint64(524287) << QLocale::c() << "0 MB";
        QTest::newRow("half rounds up") << quint64(524288) << QLocale::c() << "1 MB";
        QTest::newRow("just under a whole") << quint64(1048575) << QLocale::c() << "1 MB";
        QTest::newRow("small") << quint64(512) * 1048576 + 1 << QLocale::c() << "512 MB";
        // Rounding comes before formatting: one byte below 1000 MB becomes 1000 and so gains a
        // separator.
        QTest::newRow("rounds up past a separator")
            << quint64(1000) * 1048576 - 1 << QLocale::c() << "1,000 MB";
    }
    void memoryInWholeMegabytesWithSeparators()
    {
        QFETCH(quint64, bytes);
        QFETCH(QLocale, locale);
        QFETCH(QString, text);
        QCOMPARE(Diag::MemoryText(bytes, locale), text);
    }

    void memInfoValuesInBytes()
    {
        const QByteArray meminfo = "MemTotal:       16303456 kB\nMemFree:         1234 kB\n"
                                   "MemAvailable:    8000000 kB\nHugePages_Total:       0\n";
        // The file gives the value in units of 1024 bytes, and the result is in bytes.
        QCOMPARE(Diag::MemInfoBytes(meminfo, "MemTotal"), qint64(16303456) * 1024);
        QCOMPARE(Diag::MemInfoBytes(meminfo, "MemAvailable"), qint64(8000000) * 1024);
        // A value of 0 is a valid answer and must differ from the -1 for a missing key. This row
        // also has no unit.
        QCOMPARE(Diag::MemInfoBytes(meminfo, "HugePages_Total"), qint64(0));
        // The key has to match the whole name; a mere beginning of "MemTotal" counts as not found.
        QCOMPARE(Diag::MemInfoBytes(meminfo, "Mem"), qint64(-1));
    }

    void runningSystemIsDescribed()
    {
        const TVOXWindows w = TVOXWindows::Read();
        QVERIFY(!w.userName.isEmpty());
        QVERIFY(!w.computerName.isEmpty());
        QVERIFY(w.systemDescription.startsWith(QStringLiteral("Linux v")));
        // "0 MB" has the right ending too, so it is excluded separately; it would mean that no
        // memory size was read.
        QVERIFY(w.totalMemory.endsWith(QStringLiteral(" MB")) && w.totalMemory != "0 MB");
    }
};

QTEST_GUILESS_MAIN(TestSystemInfo)
#include "tst_systeminfo.moc"
