/*
 * Checks how an error becomes text, without opening a window. DescribeError turns an exception
 * pointer into a type, a message and the address of the throw; an ErrorLocator turns that address
 * into file, line, class and routine; BuildReport joins both with the sender and the program's
 * data. The report then becomes log text, and the log file goes into a mail. Clock, user and
 * computer are fixed, so the expected texts can be written out in full.
 */
#include "base/core/Errors.h"
#include "base/core/ThrowSites.h"
#include "diagnostics/core/ComposeMail.h"
#include "diagnostics/core/ExceptionReport.h"
#include "diagnostics/core/TVOXApplication.h"

#include "support/TempAppDir.h"

// Qt
#include <QTimer>
#include <QtTest>
// std
#include <stdexcept>

namespace {

// The program's clock in these tests. It shows up as "15 Mar 2007 10:20:30" in the report and as
// 20070315 in the log's file name.
const QDateTime kNow(QDate(2007, 3, 15), QTime(10, 20, 30));

// A throw site whose class, routine and line are known, to compare with what the locator finds.
struct Thrower
{
    // Filled when raise() runs, so the expected line follows the source when code above it is
    // added or removed.
    static int throwLine;
    [[gnu::noinline]] static void raise(const QString& message)
    {
        throwLine = __LINE__ + 1;
        throw IoError(message);
    }
};
int Thrower::throwLine = 0;

// Wraps an error without a throw in the test's own code, so there is no position to find. Tests
// that need one use raised().
template <typename E> std::exception_ptr errorOf(E error)
{
    return std::make_exception_ptr(std::move(error));
}

// Throws for real, so the error carries the address inside Thrower::raise.
std::exception_ptr raised()
{
    try {
        Thrower::raise(QStringLiteral("Disk full"));
    } catch (...) {
        // The exception pointer keeps the error alive after the catch block has ended.
        return std::current_exception();
    }
    return {};
}

// dir is declared before app because app's paths are taken from it. File logging is switched off,
// yet the log still has a file name, which the mail test relies on.
struct Diagnostics
{
    TempAppDir dir;
    TVOXApplication app{{QStringLiteral("/NOLOGFILE")},
                        dir.file("SerScope"),
                        dir.path(),
                        [] {
                            TVOXWindows w;
                            w.userName = QStringLiteral("novak");
                            w.computerName = QStringLiteral("DILNA");
                            return w;
                        }(),
                        [] { return kNow; }};
};

} // namespace

class TestExceptionReport : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the tests. The C locale keeps the month in the report as "Mar" on a machine
    // set to another language.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    // The program's own errors appear under names such as EInOutError, standard ones under their
    // C++ names, each with its direct base class in brackets. A thrown int has neither base class
    // nor message, which gives "<N/A>" and "<Unknown>".
    void errorsAreDescribedByClassAndParent_data()
    {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("message");
        QTest::newRow("io") << errorOf(IoError(QStringLiteral("Disk full")))
                            << "EInOutError ( SerScopeError )"
                            << "Disk full";
        QTest::newRow("convert") << errorOf(ConvertError(QStringLiteral("'x' není číslo")))
                                 << "EConvertError ( SerScopeError )"
                                 << QStringLiteral("'x' není číslo");
        QTest::newRow("program's base")
            << errorOf(SerScopeError(QStringLiteral("m"))) << "SerScopeError ( std::runtime_error )"
            << "m";
        QTest::newRow("standard") << errorOf(std::out_of_range("index 7"))
                                  << "std::out_of_range ( std::logic_error )"
                                  << "index 7";
        QTest::newRow("not a class") << errorOf(42) << "int ( <N/A> )"
                                     << "<Unknown>";
    }
    void errorsAreDescribedByClassAndParent()
    {
        QFETCH(std::exception_ptr, error);
        QFETCH(QString, type);
        QFETCH(QString, message);
        const Diag::ErrorDescription d = Diag::DescribeError(error);
        QVERIFY(!d.silent);
        QCOMPARE(d.type, type);
        QCOMPARE(d.message, message);
    }

    void silentAbortIsMarkedSilent()
    {
        QVERIFY(Diag::DescribeError(errorOf(SilentAbort())).silent);
    }

    void throwSiteIsFoundInTheDebugInformation()
    {
        if (!Diag::HasDebugInformation())
            QSKIP("built without debug information");
        Diagnostics diag;
        const Diag::ErrorDescription d = Diag::DescribeError(raised());
        QVERIFY(d.address != 0);
        // There is no none.map in the fresh temporary folder, so the locator has to fall back on
        // the debug information.
        const ExceptionReport r =
            Diag::BuildReport(d, nullptr, diag.app, Diag::ErrorLocator(diag.dir.file("none.map")));
        QCOMPARE(r.sourceFile, QStringLiteral("tst_exceptionreport.cpp"));
        QCOMPARE(r.line, QString::number(Thrower::throwLine));
        QCOMPARE(r.className, QStringLiteral("(anonymous namespace)::Thrower"));
        QCOMPARE(r.routine, QStringLiteral("raise"));
        QVERIFY(r.address.startsWith(QStringLiteral("0x")));
        // Dropping "0x" and reading the rest as base 16 must give back the described address. The
        // line after it asks for capital hex digits, as in 0040A1B2.
        QCOMPARE(r.address.mid(2).toULongLong(nullptr, 16), d.address);
        QCOMPARE(r.address.mid(2), r.address.mid(2).toUpper());
    }

    void mapBesideTheProgramWinsOverDebugInformation()
    {
        const Diag::ErrorLocator locator(QStringLiteral(FIXTURE_DIR "/SerScope.map"));
        QVERIFY(locator.mapLoaded());
        QVERIFY(locator.available());
        ExceptionReport r;
        // The address is counted from where this program was loaded, which can change from run to
        // run; the offset is 0x1000 + 0xC20 = 0x1C20. The names expected below are not in this
        // test's own code, so they can only come from the map.
        locator.locate(Diag::ProgramLoadAddress() + 0x1000 + 0xC20, r);
        QCOMPARE(r.sourceFile, QStringLiteral("SerScopeU"));
        QCOMPARE(r.line, QStringLiteral("211"));
        QCOMPARE(r.className, QStringLiteral("THlavni"));
        QCOMPARE(r.routine, QStringLiteral("FormCreate"));
    }

    void unknownAddressLeavesPositionsUnknown()
    {
        Diagnostics diag;
        const Diag::ErrorDescription d = Diag::DescribeError(errorOf(std::runtime_error("x")));
        QCOMPARE(d.address, quint64(0)); // raised inside the standard library's code
        const ExceptionReport r =
            Diag::BuildReport(d, nullptr, diag.app, Diag::ErrorLocator(QString()));
        for (const QString& field : {r.sourceFile, r.line, r.className, r.routine, r.address})
            QCOMPARE(field, QStringLiteral("<Unknown>"));
        // No sender at all gives "<N/A>". A sender that merely has no object name gives
        // "<Unknown>", as reportNamesTheProgramAndTheSender shows.
        QCOMPARE(r.senderClass, QStringLiteral("<N/A>"));
        QCOMPARE(r.senderName, QStringLiteral("<N/A>"));
    }

    void reportNamesTheProgramAndTheSender()
    {
        Diagnostics diag;
        QTimer named;
        named.setObjectName(QStringLiteral("RCVTimeOut"));
        QObject unnamed;
        const Diag::ErrorLocator locator{QString()};
        const Diag::ErrorDescription d = Diag::DescribeError(raised());
        ExceptionReport r = Diag::BuildReport(d, &named, diag.app, locator);
        QCOMPARE(r.senderClass, QStringLiteral("QTimer > QObject"));
        QCOMPARE(r.senderName, QStringLiteral("RCVTimeOut"));
        QCOMPARE(r.application, QStringLiteral("Serscope"));
        // The report holds the program's path in lower case.
        QCOMPARE(r.path, diag.dir.file("SerScope").toLower());
        QCOMPARE(r.version, diag.app.version());
        QCOMPARE(r.time, QStringLiteral("15 Mar 2007 10:20:30"));
        QCOMPARE(r.user, QStringLiteral("novak"));
        QCOMPARE(r.computer, QStringLiteral("DILNA"));
        // Same error and program as before, only the sender differs: its class is still known, its
        // name is not.
        r = Diag::BuildReport(d, &unnamed, diag.app, locator);
        QCOMPARE(r.senderClass, QStringLiteral("QObject"));
        QCOMPARE(r.senderName, QStringLiteral("<Unknown>"));
    }

    void logTextHasOneLineAField()
    {
        ExceptionReport r;
        r.type = QStringLiteral("EInOutError ( SerScopeError )");
        r.sourceFile = QStringLiteral("CaptureStore.cpp");
        r.line = QStringLiteral("88");
        r.className = QStringLiteral("CaptureStore");
        r.routine = QStringLiteral("StoreRow");
        r.address = QStringLiteral("0x0040A1B2");
        r.senderClass = QStringLiteral("QTimer > QObject");
        r.senderName = QStringLiteral("RCVTimeOut");
        // Mixes LF and CR LF on purpose; each break must come out as a single CR LF.
        r.message = QStringLiteral("Zápis selhal\ndisk je plný\r\nkonec");
        // As wide as the label column "Zprava       : ", so the lines of a long message stand
        // under each other.
        const QString indent(15, QLatin1Char(' '));
        QCOMPARE(Diag::ReportLogText(r),
                 QStringLiteral("Typ          : EInOutError ( SerScopeError )\r\n"
                                "Soubor       : CaptureStore.cpp\r\n"
                                "Radek        : 88\r\n"
                                "Trida        : CaptureStore\r\n"
                                "Funkce       : StoreRow\r\n"
                                "Addresa      : 0x0040A1B2\r\n"
                                "Trida odesil.: QTimer > QObject\r\n"
                                "Jmeno odesil.: RCVTimeOut\r\n"
                                "Zprava       : Zápis selhal\r\n") +
                     indent + QStringLiteral("disk je plný\r\n") + indent +
                     QStringLiteral("konec\r\n"));
    }

    void exceptionMailCarriesTheNoteAndTheLog_data()
    {
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("middle");
        // One line of 51 hyphens closes the introduction. A note adds its own block and a second
        // such line; without a note nothing else stands there.
        const QString separator = QString(51, QLatin1Char('-')) + QStringLiteral("\r\n");
        QTest::newRow("without a note") << QString() << separator;
        QTest::newRow("with a note")
            << QStringLiteral("Odpojil jsem kabel\nběhem příjmu")
            << separator +
                   QStringLiteral("Strucny popis:\r\nOdpojil jsem kabel\r\nběhem příjmu"
                                  "\r\n\r\n") +
                   separator;
    }
    void exceptionMailCarriesTheNoteAndTheLog()
    {
        QFETCH(QString, note);
        QFETCH(QString, middle);
        Diagnostics diag;
        const MailRequest mail = Diag::ExceptionMail(diag.app, note);
        QCOMPARE(mail.value("to"), QStringLiteral(SERSCOPE_REPORT_ADDRESS));
        // The subject ends in the log's file name, whose date comes from kNow.
        QCOMPARE(mail.value("subject"), QStringLiteral("EXCEPTION: SerScope_20070315.except"));
        QCOMPARE(mail.value("body"),
                 QStringLiteral("Tento email byl vygenerovan na zaklade vznikle vyjimky v "
                                "programu: Serscope ") +
                     diag.app.version() + QStringLiteral("\r\n") + middle +
                     QStringLiteral("Je prilozen soubor obsahujici informace o vznikle vyjimce."));
        QCOMPARE(mail.value("attachment0"), diag.app.log().fileName());
        // The log is the only attachment.
        QVERIFY(!mail.contains("attachment1"));
    }

    // The parameter list is what has to go, not the first bracket found: brackets inside template
    // arguments or a lambda's name belong to the name. A return type in front and qualifiers or
    // clone marks behind are dropped too.
    void functionNamesLoseTheirParameters_data()
    {
        QTest::addColumn<QString>("demangled");
        QTest::addColumn<QString>("name");
        QTest::newRow("method") << "THlavni::FormCreate()"
                                << "THlavni::FormCreate";
        QTest::newRow("const with arguments") << "CaptureStore::read(long long) const"
                                              << "CaptureStore::read";
        QTest::newRow("template arguments") << "QList<QString>::at(long long) const"
                                            << "QList<QString>::at";
        QTest::newRow("template function with return type")
            << "void Conv::each<int>(std::function<void (int)>)"
            << "Conv::each<int>";
        // Of "operator()()" only the last pair is the parameter list, and the "()" after
        // FormCreate and lambda are kept.
        QTest::newRow("call operator of a lambda")
            << "THlavni::FormCreate()::{lambda()#1}::operator()() const"
            << "THlavni::FormCreate()::{lambda()#1}::operator()";
        QTest::newRow("optimiser's copy")
            << "Thrower::raise(QString const&) [clone .constprop.0] [clone .cold]"
            << "Thrower::raise";
        QTest::newRow("plain symbol") << "main"
                                      << "main";
    }
    void functionNamesLoseTheirParameters()
    {
        QFETCH(QString, demangled);
        QFETCH(QString, name);
        QCOMPARE(Diag::FunctionNameWithoutParameters(demangled), name);
    }
};

// Nothing here needs a window, so the tests run with a QCoreApplication and without a display.
QTEST_GUILESS_MAIN(TestExceptionReport)
#include "tst_exceptionreport.moc"
