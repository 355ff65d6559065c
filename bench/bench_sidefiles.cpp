// Side files read at start or on demand, with hostile shapes: the symbol map with many
// line-number headings, and the news file (plain lines, one long line, alternating formats,
// many paragraphs). Prints time and peak memory; run with
// QT_QPA_PLATFORM=offscreen build/bench/bench_sidefiles
#include "BenchMemory.h"
#include "base/core/AppDir.h"
#include "diagnostics/core/TVOXMapFile.h"
#include "info/widgets/TDlg_Changes.h"

// Qt
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextBrowser>
// std
#include <cstdio>

namespace {

void write(const QString& path, const QByteArray& content)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(content);
}

// A map whose line-number headings follow each other without blank lines.
QByteArray hostileMap(int headings)
{
    QByteArray map = "Detailed map of segments\n"
                     " 0001:00000000 00001000 C=CODE S=.text G=(none) M=A ACBP=A9\n"
                     "  Address             Publics by Value\n"
                     " 0001:00000000       A.Start\n";
    for (int i = 0; i < headings; ++i)
        map += "Line numbers for M" + QByteArray::number(i) + "(M.pas) segment .text\n" + "   " +
               QByteArray::number(i) + " 0001:00000000\n";
    return map;
}

void benchMap(const QString& dir)
{
    for (int headings : {10000, 20000, 40000}) {
        const QString path = dir + QStringLiteral("hostile.map");
        write(path, hostileMap(headings));
        QElapsedTimer t;
        t.start();
        const TVOXMapFile map(path);
        std::printf("map, %6d headings without blank lines: %8.3f s (loaded %d)\n", headings,
                    double(t.nsecsElapsed()) / 1e9, int(map.loaded()));
    }
}

void benchNews(const QString& dir)
{
    struct Case
    {
        const char* name;
        QByteArray content;
    };
    const QList<Case> cases{
        {"1 000 000 plain lines (5 MB)", QByteArray("radek\n").repeated(1000000)},
        {"one line of 10 MB", QByteArray(10 << 20, 'x')},
        {"300 000 alternating runs",
         "{\\rtf1 " + QByteArray("{\\b a}{\\i b}").repeated(150000) + "}"},
        {"1 000 000 \\par", "{\\rtf1 " + QByteArray("x\\par ").repeated(1000000) + "}"},
    };
    for (const Case& c : cases) {
        write(dir + QStringLiteral("SerScope.rtf"), c.content);
        const long before = resetPeak();
        QElapsedTimer t;
        t.start();
        TDlg_Changes news;
        const double created = double(t.nsecsElapsed()) / 1e9;
        news.show();
        QCoreApplication::processEvents();
        news.RE_Novinky->grab(); // lays the visible part out and paints it
        const double shown = double(t.nsecsElapsed()) / 1e9;
        std::printf("news, %-30s created %7.3f s, shown %7.3f s, %7lld characters, peak +%ld MiB\n",
                    c.name, created, shown,
                    qlonglong(news.RE_Novinky->document()->characterCount()),
                    (statusKiB("VmHWM:") - before) / 1024);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QTemporaryDir dir;
    App::SetAppDir(dir.path());
    benchMap(App::AppDir());
    benchNews(App::AppDir());
    return 0;
}
