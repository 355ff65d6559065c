/*
 * Opens ports that are bound to fail through PortControl and checks the exact text of the message
 * the user gets. A data row names a port with placeholders, what holds the device and the second
 * line expected. The test function creates real places for the row, fills in the placeholders,
 * sets up the hold and lets OpenPort run against a real PortDevice. The hold has to be in place
 * before OpenPort, and the places have to outlive both devices.
 */
#include "port/PortFixture.h"
#include "port/device/PortDevice.h"

#include "support/PtyPair.h"
#include "support/TcpServer.h"

// Qt
#include <QTemporaryDir>
#include <QtTest>
// POSIX
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Starts with a space because the test puts "Port " and the port's name in front of it.
const QString kFirstLine =
    QStringLiteral(" nelze otevřít, asi je otevřen jiným programem / službou.");

// What holds the port's device while the program opens it.
enum class Hold
{
    Nothing,
    LockedElsewhere, // another program holds its advisory lock (flock)
    OpenElsewhere,   // another device has it open
    Denied           // the user may not read and write it
};

// The files and servers the rows name: "{pty}" is a pseudo-terminal's slave, "{folder}" a
// temporary folder holding the FIFO "fifo", "{refused}" a localhost port where nobody listens;
// "{group}" is the group owning the pty.
struct Places
{
    PtyPair pty;
    QTemporaryDir folder;
    // Picked once per object, so the address that is opened and the address in the expected
    // message carry the same number. A 0 counts as failure in isValid().
    quint16 refused = freeLocalPort();

    // The result of mkfifo is not looked at here; isValid() checks that the file exists.
    Places() { ::mkfifo(folder.filePath(QStringLiteral("fifo")).toLocal8Bit().constData(), 0600); }
    [[nodiscard]] bool isValid() const
    {
        return pty.isValid() && folder.isValid() && refused != 0 &&
               QFileInfo(folder.filePath(QStringLiteral("fifo"))).exists();
    }
    [[nodiscard]] QString expand(QString text) const
    {
        return text.replace(QLatin1String("{pty}"), pty.path())
            .replace(QLatin1String("{folder}"), folder.path())
            .replace(QLatin1String("{refused}"), QString::number(refused))
            .replace(QLatin1String("{group}"), ptyGroup());
    }
    [[nodiscard]] QString ptyGroup() const
    {
        struct stat info
        {
        };
        if (::stat(pty.path().toLocal8Bit().constData(), &info) != 0)
            return {};
        // A group id without an entry in the group database gives null here, and the bare number
        // stands in for the name.
        const group* owner = ::getgrgid(info.st_gid);
        return owner ? QString::fromLocal8Bit(owner->gr_name) : QString::number(info.st_gid);
    }
};

// Opens the port as a user who may not use the pty: root acts as nobody, others lose the
// rights for the moment.
bool openDenied(PortFixture<PortDevice>& f, const PtyPair& pty)
{
    struct stat info
    {
    };
    const QByteArray path = pty.path().toLocal8Bit();
    const uid_t user = ::geteuid();
    // Permission bits do not stop root, so root changes its effective user instead; the real user
    // id stays root's, which allows the way back. Any other user takes all rights off the pty,
    // which works for its owner.
    if (::stat(path.constData(), &info) != 0 ||
        (user == 0 ? ::seteuid(65534) : ::chmod(path.constData(), 0)) != 0)
        return false;
    // Kept in a variable so that the rights are restored before the function returns, whatever the
    // outcome.
    const bool opened = f.control.OpenPort();
    // The mode from stat also holds the file type, which the mask removes: 020620 for a character
    // device becomes 0620.
    const bool restored =
        user == 0 ? ::seteuid(user) == 0 : ::chmod(path.constData(), info.st_mode & 07777) == 0;
    return !opened && restored;
}

} // namespace

// Lets Hold be a test data column. It stands outside the unnamed namespace because the macro
// specialises a template of the global namespace.
Q_DECLARE_METATYPE(Hold)

class TestOpenFailure : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // A skip here skips all rows, so the test functions need no check of their own.
        if (!Places().isValid())
            QSKIP("No pseudo-terminals, FIFOs or free localhost ports on this system");
    }

    void eachFailureButABusyPortSaysWhyOnTheSecondLine_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<Hold>("hold");
        QTest::addColumn<QString>("secondLine"); // empty: the first line alone

        QTest::newRow("pty locked by another program") << "{pty}" << Hold::LockedElsewhere << "";
        QTest::newRow("pty open in another device") << "{pty}" << Hold::OpenElsewhere << "";
        QTest::newRow("pty the user may not use")
            << "{pty}" << Hold::Denied
            << "K zařízení nemáte přístup: uživatel musí být členem skupiny {group}, které "
               "zařízení patří (příkaz \"sudo usermod -aG {group} $USER\", platí po novém "
               "přihlášení).";
        const QString notSerial = QStringLiteral("Není to sériový port.");
        QTest::newRow("FIFO") << "{folder}/fifo" << Hold::Nothing << notSerial;
        QTest::newRow("folder") << "{folder}" << Hold::Nothing << "Je to složka, ne sériový port.";
        QTest::newRow("/dev/null") << "/dev/null" << Hold::Nothing << notSerial;
        QTest::newRow("/dev/zero") << "/dev/zero" << Hold::Nothing << notSerial;
        QTest::newRow("/dev/urandom") << "/dev/urandom" << Hold::Nothing << notSerial;
        const QString missing = QStringLiteral("Zařízení neexistuje.");
        QTest::newRow("missing path") << "{folder}/ttyUSB0" << Hold::Nothing << missing;
        QTest::newRow("missing name") << "ttySERSCOPE99" << Hold::Nothing << missing;
        QTest::newRow("refused TCP port")
            << "tcp://127.0.0.1:{refused}" << Hold::Nothing
            << "Server 127.0.0.1:{refused} odmítl spojení (Connection refused).";
        QTest::newRow("refused RFC 2217 port")
            << "rfc2217://127.0.0.1:{refused}" << Hold::Nothing
            << "Server 127.0.0.1:{refused} odmítl spojení (Connection refused).";
    }
    void eachFailureButABusyPortSaysWhyOnTheSecondLine()
    {
        QFETCH(QString, port);
        QFETCH(Hold, hold);
        QFETCH(QString, secondLine);
        // Declared before the fixture and the second device, so it is destroyed after them and the
        // pty stays while they may have it open.
        const Places places;
        const QString name = places.expand(port);
        PortFixture<PortDevice> f(name);
        QtSerialDevice other;
        // Gives the second device the same port name, so that both go for one pty.
        other.setLineSettings(f.device.lineSettings());
        switch (hold) {
        case Hold::Nothing:
            QVERIFY(!f.control.OpenPort());
            break;
        case Hold::LockedElsewhere:
            // An flock lock belongs to the open file description, so it also shuts out a separate
            // open within this process. LOCK_NB makes a lock that is already taken fail the test
            // at once instead of blocking it.
            QVERIFY(::flock(places.pty.slave(), LOCK_EX | LOCK_NB) == 0);
            QVERIFY(!f.control.OpenPort());
            break;
        case Hold::OpenElsewhere:
            QVERIFY(other.open());
            QVERIFY(!f.control.OpenPort());
            break;
        case Hold::Denied:
            // openDenied() calls OpenPort itself and gives true when the open failed and the
            // rights were restored.
            QVERIFY(openDenied(f, places.pty));
            break;
        }
        QVERIFY(!f.device.isOpen());
        QCOMPARE(f.dialogs.asked.size(), 1);
        // Both lines are built from the same places as the opened name, so port number and group
        // agree. Without a second line the line break is left out too.
        const QString expected =
            QStringLiteral("Port ") + name + kFirstLine +
            (secondLine.isEmpty() ? QString() : "\r\n" + places.expand(secondLine));
        QCOMPARE(f.dialogs.asked[0].text, expected);
        QCOMPARE(f.dialogs.asked[0].kind, MsgKind::Error);
    }
};

QTEST_GUILESS_MAIN(TestOpenFailure)
#include "tst_openfailure.moc"
