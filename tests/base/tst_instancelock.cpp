#include "base/core/InstanceLock.h"

#include "support/TempAppDir.h"

// Qt
#include <QtTest>

class TestInstanceLock : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // One holder per name, whatever its length; other names are held beside it.
    void oneHolderPerName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("other");
        const QString id = QString::number(QCoreApplication::applicationPid());
        QTest::newRow("short") << "test-" + id << "test-other-" + id;
        // Longer than a socket's name can be: two such names still differ.
        const QString stable =
            "port:/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_" + QString(60, u'A') + id;
        QTest::newRow("long") << stable + "-if00" << stable + "-if01";
    }
    void oneHolderPerName()
    {
        QFETCH(QString, name);
        QFETCH(QString, other);
        InstanceLock first;
        InstanceLock second;
        InstanceLock beside;
        QCOMPARE(first.acquire(name), InstanceLock::Result::Acquired);
        QCOMPARE(second.acquire(name), InstanceLock::Result::HeldByAnother);
        QCOMPARE(beside.acquire(other), InstanceLock::Result::Acquired);
        first.release();
        QCOMPARE(second.acquire(name), InstanceLock::Result::Acquired);
    }

    // Two names of one device lock the same; a name that is no device path is taken as given.
    void portLockNames()
    {
        TempAppDir dir;
        dir.writeFile("ttyV0", "");
        QVERIFY(QFile::link(dir.file("ttyV0"), dir.file("by-id-link")));
        const QString real = InstanceLock::PortLockName(dir.file("ttyV0"));
        QCOMPARE(InstanceLock::PortLockName(dir.file("by-id-link")), real);
        QCOMPARE(InstanceLock::PortLockName(dir.path() + "./ttyV0"), real);
        QCOMPARE(InstanceLock::PortLockName(QStringLiteral("loop")), QStringLiteral("port:loop"));
        QCOMPARE(InstanceLock::PortLockName(QStringLiteral("tcp://host:3001")),
                 QStringLiteral("port:tcp://host:3001"));
        QCOMPARE(InstanceLock::PortLockName(dir.file("missing")), "port:" + dir.file("missing"));
    }
};

QTEST_GUILESS_MAIN(TestInstanceLock)
#include "tst_instancelock.moc"
