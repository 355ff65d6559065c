// A libFuzzer entry for one target, named by SERSCOPE_FUZZ_TARGET at compile time.
#include "FuzzTargets.h"

// Qt
#include <QCoreApplication>
// std
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
const Fuzz::Target* g_target = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's warnings about the fuzzer's nonsense would flood the output.
    qputenv("QT_LOGGING_RULES", "*.debug=false;*.warning=false");
    static QCoreApplication app(*argc, *argv);
    g_target = Fuzz::FindTarget(QStringLiteral(SERSCOPE_FUZZ_TARGET));
    if (!g_target) {
        std::fprintf(stderr, "no fuzz target %s\n", SERSCOPE_FUZZ_TARGET);
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString broken =
        g_target->run(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!broken.isEmpty()) {
        std::fprintf(stderr, "%s: %s\n", g_target->name, qPrintable(broken));
        std::abort();
    }
    return 0;
}
