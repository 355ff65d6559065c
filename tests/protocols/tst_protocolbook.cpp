/*
 * Tests the book of protocol pages: building a page with Zmena(), pushing its frame into a field
 * of the page it is bound to, and advancing counters along such a chain. Each test creates its own
 * book over a fresh application folder and compares fields, result() and signals with fixed hex.
 * Order matters, because a page's first build loads its stored contents and drops its binding.
 * Tests that rely on a binding therefore call buildAll() before setTarget() or bind().
 */
#include "base/core/Errors.h"
#include "protocols/core/ProtocolBook.h"
#include "protocols/core/ProtocolFile.h"

#include "support/TempAppDir.h"

// Qt
#include <QDir>
#include <QSignalSpy>
#include <QtTest>

using namespace Proto;

namespace {

// Every page built once, as the window's first showing does.
void buildAll(ProtocolBook& book)
{
    // Afterwards result() belongs to the last page built, so a test builds or advances its own
    // page before reading it.
    for (int p = 0; p < PageCount; ++p)
        book.Zmena(p);
}

// Building right after setting the target is what pushes the page's frame into it. A failed
// QVERIFY leaves only this helper; the calling test runs on.
void bind(ProtocolBook& book, int page, int target)
{
    QVERIFY(book.setTarget(page, target));
    book.Zmena(page);
}

// The frame of an unedited TremoKorva page, nine bytes long.
const QString kKorva = QStringLiteral("023039205F03373704");
// The unedited Tremo3 frame AA00000000000100AB between ModBus's CC 00 and its CRC 536F.
const QString kTremo3InModBus = QStringLiteral("CC00AA00000000000100AB536F");

} // namespace

class TestProtocolBook : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        // Must exist before a test creates its book or writes a file. The Protokoly folder is made
        // here because storing a counter needs it.
        m_dir = std::make_unique<TempAppDir>();
        QDir().mkpath(m_dir->file("Protokoly"));
    }
    void cleanup() { m_dir.reset(); }

    void storedContentsAreLoadedAtTheFirstBuildOnly()
    {
        // The stored CRC is a computed field: rewritten by the build.
        m_dir->writeFile("Protokoly/ModBus.ini",
                         "[Items]\r\n0=01\r\n1=03\r\n2=00000001\r\n3=FF\r\n");
        ProtocolBook book;
        QCOMPARE(book.fields(ModBus)[0].hex, QStringLiteral("CC")); // built-in until built
        book.Zmena(ModBus);
        // Items 0 to 2 supply 01 03 00000001, and the stored FF of item 3 gives way to the CRC
        // 840A.
        QCOMPARE(book.result().hex, QStringLiteral("010300000001840A"));
        m_dir->writeFile("Protokoly/ModBus.ini", "[Items]\r\n0=02\r\n");
        // The file now says 02, yet the frame stays: later builds work from the fields in memory.
        book.Zmena(ModBus);
        QCOMPARE(book.result().hex, QStringLiteral("010300000001840A"));
    }

    void firstBuildResetsTheBinding()
    {
        ProtocolBook book;
        QVERIFY(book.setTarget(Tremo3, ModBus));
        // Attached after setTarget(), so the single signal counted below is the reset made by the
        // build.
        QSignalSpy targets(&book, &ProtocolBook::targetChanged);
        book.Zmena(Tremo3);
        QCOMPARE(book.target(Tremo3), int(ProtocolBook::NoTarget));
        QCOMPARE(targets.size(), 1);
        QCOMPARE(book.result().hex, QStringLiteral("AA00000000000100AB"));
    }

    void boundResultBecomesTheTargetsData()
    {
        ProtocolBook book;
        buildAll(book);
        bind(book, Tremo3, ModBus);
        QCOMPARE(book.fields(ModBus)[2].hex, QStringLiteral("AA00000000000100AB"));
        QCOMPARE(book.result().hex, kTremo3InModBus);
        // Any page bound to KVT01 lands in its field 4.
        bind(book, Conel, KVT01);
        QCOMPARE(book.fields(KVT01)[4].hex, QStringLiteral("44000000BC"));
        // The pushed frame 44000000BC has five bytes, and the length in field 3 follows it.
        QCOMPARE(book.fields(KVT01)[3].hex, QStringLiteral("05"));
        QCOMPARE(book.result().hex, QStringLiteral("46000005") + "44000000BC" + "4B");
    }

    void chainBuildsInnerFirstAndShowsTheOutermostFrame()
    {
        ProtocolBook book;
        buildAll(book);
        QVERIFY(book.setTarget(Tremo3, ModBus));
        QVERIFY(book.setTarget(TremoKorva, Tremo3));
        // Both spies start after the bindings are set, so they count just the one build: one
        // signal of each kind per page of the chain.
        QSignalSpy built(&book, &ProtocolBook::built);
        QSignalSpy results(&book, &ProtocolBook::resultChanged);
        book.Zmena(TremoKorva);
        QCOMPARE(results.size(), 3);
        QCOMPARE(built.size(), 3);
        // The signals run from the far end of the chain back to the page asked for, opposite to
        // the way the data is pushed.
        QCOMPARE(built[0][0].toInt(), int(ModBus));
        QCOMPARE(built[1][0].toInt(), int(Tremo3));
        QCOMPARE(built[2][0].toInt(), int(TremoKorva));
        QCOMPARE(book.fields(Tremo3)[6].hex, kKorva);
        // Inside Tremo3 the length becomes 09 and the closing sum 12: its bytes from AA on add up
        // to 212 hex, of which the low byte is kept.
        QCOMPARE(book.result().hex, QStringLiteral("CC00AA000000000009023039205F033737041219D7"));

        // A build of the middle page leaves the first alone and keeps its pushed data.
        book.setField(TremoKorva, 5, "41", {});
        book.Zmena(Tremo3);
        QCOMPARE(book.fields(Tremo3)[6].hex, kKorva);
        QCOMPARE(book.result().hex, QStringLiteral("CC00AA000000000009023039205F033737041219D7"));

        // Unbinding stops the pushing; the target keeps the last pushed data.
        bind(book, TremoKorva, ProtocolBook::NoTarget);
        // The edit made earlier shows only now. The extra byte 41 raises the length text from "09"
        // to "0A" (3041), and the XOR of the bytes from 02 through 03 is 4E, written as 3445.
        QCOMPARE(book.result().hex, QStringLiteral("023041205F4103344504"));
        QCOMPARE(book.fields(Tremo3)[6].hex, kKorva);
    }

    void bindingsNeverCloseACycle()
    {
        ProtocolBook book;
        buildAll(book);
        QVERIFY(book.setTarget(TremoKorva, Tremo3));
        QVERIFY(book.setTarget(Tremo3, ModBus));
        // TremoKorva and Tremo3 already lead to ModBus, so binding ModBus to either, or to itself,
        // would close a loop. Tremo3's list omits ModBus, its present target.
        const QList<int> blockedOnModBus{TremoKorva, Tremo3, ModBus};
        const QList<int> blockedOnTremo3{TremoKorva, Tremo3};
        for (int p = 0; p < PageCount; ++p) {
            QCOMPARE(book.targetAllowed(ModBus, p), !blockedOnModBus.contains(p));
            QCOMPARE(book.targetAllowed(Tremo3, p), !blockedOnTremo3.contains(p));
        }
        QVERIFY(book.targetAllowed(ModBus, ProtocolBook::NoTarget));
        QVERIFY(!book.setTarget(ModBus, TremoKorva));
        QCOMPARE(book.target(ModBus), int(ProtocolBook::NoTarget));
        // Page numbers end at PageCount - 1, so PageCount itself is refused as a target.
        QVERIFY(!book.setTarget(Satel, PageCount));
        QCOMPARE(book.chain(TremoKorva), (QList<int>{TremoKorva, Tremo3, ModBus}));
        QCOMPARE(book.chain(Satel), QList<int>{Satel});
    }

    void bindingTreeListsEveryChain()
    {
        ProtocolBook book;
        buildAll(book);
        QVERIFY(book.setTarget(TremoKorva, Tremo3));
        QVERIFY(book.setTarget(Tremo3, ModBus));
        // Every page has a line at the left margin, followed by the pages its chain leads to, one
        // tab deeper per step. ModBus therefore appears three times.
        const QStringList expected{"Tremo - Korva", "\tTremo3", "\t\tModBus", "Tremo - servisní",
                                   "Conel",         "Tremo2",   "Tremo3",     "\tModBus",
                                   "KVT01",         "ModBus",   "Satel"};
        QCOMPARE(book.bindingTree(), expected);
    }

    void autoIncAdvancesStoresAndRebuilds()
    {
        ProtocolBook book;
        buildAll(book);
        book.advanceChain(Tremo3);
        QCOMPARE(book.fields(Tremo3)[3].hex, QStringLiteral("01"));
        // The counter goes from 00 to 01, which lifts the closing sum from AB to AC.
        QCOMPARE(book.result().hex, QStringLiteral("AA00000100000100AC"));
        // Item 3 directly follows the heading, so fields 0 to 2 are not stored along with the
        // counter.
        QVERIFY(m_dir->readFile("Protokoly/Tremo3.ini").contains("[Items]\r\n3=01\r\n"));
        // Satel's copy of the counter follows.
        book.advanceChain(Satel);
        QCOMPARE(book.fields(Satel)[7].hex, QStringLiteral("01"));
        // Without the box, or on a page without a counter, nothing happens.
        book.setAutoInc(Tremo3, false);
        book.advanceChain(Tremo3);
        book.advanceChain(ModBus);
        QCOMPARE(book.fields(Tremo3)[3].hex, QStringLiteral("01"));
        QVERIFY(!QFile::exists(m_dir->file("Protokoly/ModBus.ini")));
    }

    void counterWalkFollowsTheChain()
    {
        ProtocolBook book;
        buildAll(book);
        QVERIFY(book.setTarget(Tremo3, ModBus));
        bind(book, TremoKorva, Tremo3);
        book.advanceChain(TremoKorva);
        QCOMPARE(book.fields(Tremo3)[3].hex, QStringLiteral("01"));
        // The walk starts at TremoKorva but moves Tremo3's counter, so Tremo3's sum grows from 12
        // to 13 and the outer CRC changes with it.
        QCOMPARE(book.result().hex, QStringLiteral("CC00AA000001000009023039205F0337370413D8D6"));
    }

    void unreadableCounterEndsTheWalk()
    {
        ProtocolBook book;
        buildAll(book);
        QVERIFY(book.setTarget(Tremo2, Tremo3));
        QVERIFY(book.setTarget(Tremo3, KVT01));
        // The inner space makes the counter unreadable. Tremo2 comes earlier in the chain and
        // keeps its new 01, while KVT01 comes later and stays at 00.
        book.setField(Tremo3, 3, "0 1", {});
        QVERIFY_THROWS_EXCEPTION(ConvertError, book.advanceChain(Tremo2));
        QCOMPARE(book.fields(Tremo2)[3].hex, QStringLiteral("01"));
        QCOMPARE(book.fields(Tremo3)[3].hex, QStringLiteral("0 1"));
        QCOMPARE(book.fields(KVT01)[1].hex, QStringLiteral("00"));
        // The book stays usable.
        book.setField(Tremo3, 3, "G", {});
        // Unlike "0 1", the text "G" does not stop the walk: Tremo3 goes to 01 and KVT01 is
        // reached as well.
        book.advanceChain(Tremo3);
        QCOMPARE(book.fields(Tremo3)[3].hex, QStringLiteral("01"));
        QCOMPARE(book.fields(KVT01)[1].hex, QStringLiteral("01"));
    }

    void failedCounterWriteKeepsWindowAndFrameInStep()
    {
        ProtocolBook book;
        buildAll(book);
        // A file where the folder belongs makes every write fail.
        QDir(m_dir->file("Protokoly")).removeRecursively();
        m_dir->writeFile("Protokoly", "not a folder");
        // The error reaches the caller, but only after the field has been raised and the frame
        // rebuilt: 46 + 01 + 01 = 48 in hex, the closing byte below.
        QVERIFY_THROWS_EXCEPTION(IoError, book.AdvanceCounter(KVT01));
        QCOMPARE(book.fields(KVT01)[1].hex, QStringLiteral("01"));
        QCOMPARE(book.result().hex, QStringLiteral("460100010048"));
    }

private:
    // Owned per test: init() creates it and cleanup() destroys it, after the test's local book has
    // gone.
    std::unique_ptr<TempAppDir> m_dir;
};

QTEST_GUILESS_MAIN(TestProtocolBook)
#include "tst_protocolbook.moc"
