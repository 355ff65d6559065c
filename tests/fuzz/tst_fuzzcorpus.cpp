// Runs every fuzz target over its kept inputs: the seeds and the inputs that once broke it.
#include "FuzzTargets.h"

// Qt
#include <QDirIterator>
#include <QtTest>

// Makes one data row per kept file, so a failure names the input that caused it. SERSCOPE_FUZZ_DIR
// has to be a string literal, as it is joined to other literals at compile time.
class TestFuzzCorpus : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void keptInputsPass_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("file");
        int rows = 0;
        for (const char* corpus : {"seeds", "regressions"}) {
            const QString root = QStringLiteral(SERSCOPE_FUZZ_DIR "/") + QLatin1String(corpus);
            QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString file = it.next();
                // The file seeds/hex_text/sub/a gives the relative path hex_text/sub/a and so the
                // target hex_text.
                const QString target = QDir(root).relativeFilePath(file).section(u'/', 0, 0);
                // The row name keeps the seeds or regressions part, which tells equal file names
                // apart.
                QTest::newRow(qPrintable(QDir(SERSCOPE_FUZZ_DIR).relativeFilePath(file)))
                    << target << file;
                ++rows;
            }
        }
        // A wrong folder or an empty corpus fails here instead of passing with nothing run.
        QVERIFY(rows > 0);
    }
    void keptInputsPass()
    {
        QFETCH(QString, target);
        QFETCH(QString, file);
        const Fuzz::Target* t = Fuzz::FindTarget(target);
        QVERIFY2(t, qPrintable(QStringLiteral("no target ") + target));
        QFile in(file);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QString broken = t->run(in.readAll());
        QVERIFY2(broken.isEmpty(), qPrintable(broken));
    }

    // Only files directly in the target's seed folder count; regressions do not replace seeds.
    void everyTargetHasSeeds()
    {
        for (const Fuzz::Target& t : Fuzz::Targets()) {
            const QDir seeds(QStringLiteral(SERSCOPE_FUZZ_DIR "/seeds/") + QLatin1String(t.name));
            QVERIFY2(!seeds.entryList(QDir::Files).isEmpty(), t.name);
        }
    }
};

QTEST_GUILESS_MAIN(TestFuzzCorpus)
#include "tst_fuzzcorpus.moc"
