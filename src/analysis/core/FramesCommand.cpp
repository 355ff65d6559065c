/*
 * Lists the frames of a data file on standard output as a console command. RunFramesCommand looks
 * for --frames in the raw arguments and, if it is there, sets up the application object and the
 * streams; FramesCommand then parses the arguments, loads the definitions, scans the file and
 * prints each line once it is final. The result is the exit code, with messages going to the error
 * stream.
 */
#include "analysis/core/FramesCommand.h"

#include "analysis/core/FrameList.h"
#include "base/core/AppDir.h"
#include "base/core/Errors.h"
#include "capture/core/DataFiles.h"

// Qt
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>
// std
#include <cstdio>
#include <cstring>

namespace Analysis {

namespace {

const QString kFrames = QStringLiteral("--frames");
const QString kDefs = QStringLiteral("--defs");

} // namespace

std::optional<int> RunFramesCommand(int& argc, char** argv)
{
    // The search comes before any application object is made, because a process can have only one
    // and a usual start must create its own. The 9 is the length of "--frames=".
    bool asked = false;
    for (int i = 1; i < argc && !asked; ++i)
        asked = std::strcmp(argv[i], "--frames") == 0 || std::strncmp(argv[i], "--frames=", 9) == 0;
    if (!asked)
        return std::nullopt;
    QCoreApplication app(argc, argv);
    QFile out;
    QFile err;
    if (!out.open(stdout, QIODevice::WriteOnly) || !err.open(stderr, QIODevice::WriteOnly))
        return FramesUnreadable;
    // The streams are declared after their files and so are destroyed first, which flushes a
    // pending error message while its file is still open.
    QTextStream outText(&out);
    QTextStream errText(&err);
    const QString appDir = App::FindAppDir(
        qEnvironmentVariable("SERSCOPE_APPDIR", QCoreApplication::applicationDirPath()));
    return FramesCommand(QCoreApplication::arguments().mid(1), appDir, outText, errText);
}

int FramesCommand(const QStringList& arguments, const QString& appDir, QTextStream& out,
                  QTextStream& err)
{
    QString dataFile;
    QString defs = QDir(appDir).filePath(QStringLiteral("AddrPair.def"));
    bool defsGiven = false;
    bool usage = false;
    // "--frames FILE" or "--frames=FILE", as the program's other options.
    const auto option = [&arguments](qsizetype& i, const QString& name, QString& value) {
        // With "--frames=a.ssc" the value is "a.ssc" and i stays; with "--frames a.ssc" i moves on
        // to the value, so the caller's loop does not see it as an argument of its own.
        if (arguments[i].startsWith(name + u'=')) {
            value = arguments[i].mid(name.size() + 1);
            return true;
        }
        if (arguments[i] != name || i + 1 >= arguments.size())
            return false;
        value = arguments[++i];
        return true;
    };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        // An empty dataFile means that none was given yet, so a second --frames falls through to
        // the usage message. defs starts with a default and needs its own flag.
        if (dataFile.isEmpty() && option(i, kFrames, dataFile))
            continue;
        if (!defsGiven && option(i, kDefs, defs)) {
            defsGiven = true;
            continue;
        }
        usage = true;
    }
    if (usage || dataFile.isEmpty()) {
        err << QStringLiteral("Použití: SerScope --frames SOUBOR.SSC [--defs SOUBOR]") << '\n';
        return FramesUsage;
    }
    QFile definitions(defs);
    if (defsGiven && !definitions.open(QIODevice::ReadOnly)) {
        err << QStringLiteral("Soubor %1 nelze přečíst: %2")
                   .arg(QDir::toNativeSeparators(defs), definitions.errorString())
            << '\n';
        return FramesUnreadable;
    }
    // A file named by --defs is already open here. The default file may be missing, and the
    // listing then runs with an empty table.
    const ProtocolTable table = definitions.isOpen() || definitions.open(QIODevice::ReadOnly)
                                    ? LoadProtocolTable(definitions, defs)
                                    : ProtocolTable{};
    QFile data;
    try {
        OpenRegularFile(data, dataFile);
        const FileRows rows(data);
        CaptureRecord first;
        // Read only if there is a row, to tell a file with data from one whose first record has no
        // fields.
        if (rows.rowCount() > 0)
            rows.read(0, &first, 1);
        if (rows.rowCount() == 0 || first.fields().isEmpty()) {
            err << QStringLiteral("Soubor %1 nelze načíst, nejsou v něm žádná data!")
                       .arg(QDir::toNativeSeparators(dataFile))
                << '\n';
            return FramesUnreadable;
        }
        FrameList list(table, rows);
        out << FrameList::csvHeader() << '\n';
        // Every frame but the last is final (a frame's reply time waits for the next one).
        size_t printed = 0;
        // printed is kept between calls, so each call goes on where the last one stopped.
        const auto print = [&](size_t upTo) {
            for (; printed < upTo; ++printed)
                out << list.csvLine(list.frames()[printed]) << '\n';
        };
        // If the first step finds 5 frames, 0 to 3 are printed; if the next brings them to 8, 4 to
        // 6 follow, and the last waits for the end. The test for an empty list keeps size() - 1
        // from wrapping around.
        while (!list.scan(FrameList::kChunkRows))
            print(list.frames().empty() ? 0 : list.frames().size() - 1);
        print(list.frames().size());
        out.flush();
        return list.errors() > 0 ? FramesDamaged : FramesListed;
    } catch (const IoError& e) {
        // Lines already listed go out before the error message, so the output holds what was read
        // up to the failure.
        out.flush();
        err << e.message() << '\n';
        return FramesUnreadable;
    }
}

} // namespace Analysis
