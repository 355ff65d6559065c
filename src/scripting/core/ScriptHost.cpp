/*
 * Runs a JavaScript file in an engine made anew for each load and links it to the stored blocks
 * and the send path. The prelude sets the global functions in front of a ScriptApi object, which
 * passes their calls on to the host; blocks and timer ticks go the other way, through call().
 * load() and an outermost call() arm the watchdog before script code runs and disarm it
 * afterwards, while m_depth tells the other methods that script code is on the stack. The
 * watchdog's thread shares its state with them under a mutex and only interrupts; the engine is
 * deleted in stop(), once m_depth is 0.
 */
#include "scripting/core/ScriptHost.h"

#include "base/core/Conversions.h"
#include "base/core/Log.h"
#include "capture/core/CapturePipeline.h"
#include "port/core/SendComposer.h"
#include "protocols/core/Checksums.h"

// Qt
#include <QFile>
#include <QFileInfo>
#include <QJSEngine>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
// std
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
// POSIX
#include <malloc.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// GCC defines __SANITIZE_ADDRESS__, while Clang answers through __has_feature, which is tested on
// a line of its own because a preprocessor without it could not parse the call. With neither, the
// name stays undefined and counts as 0 in the #if lines below.
#define SERSCOPE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SERSCOPE_ADDRESS_SANITIZER 1
#endif
#endif
#if SERSCOPE_ADDRESS_SANITIZER
// The sanitizer runtime's allocator statistics (GCC ships no header for them).
extern "C" size_t __sanitizer_get_heap_size();
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

constexpr qint64 kMaxScriptBytes = 1024 * 1024;
// Counts the timers alive at one time, not those set over the script's run: a one-shot timer that
// fired gives its place back.
constexpr int kMaxTimers = 10000;

// The resident memory of the program less what its allocator keeps without use (freed
// blocks it has not returned, and AddressSanitizer's quarantine), so that only memory in use
// counts: the script engine's heap, the buffers it holds and the rest of the program.
qint64 memoryInUse()
{
    // The second field of statm is the resident size in pages: 5000 pages of 4096 bytes give
    // 20480000 bytes. When the file cannot be opened the result is 0, so callers see no growth
    // over an earlier, larger reading.
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    const qint64 resident = fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
#if SERSCOPE_ADDRESS_SANITIZER
    const qint64 kept =
        qint64(__sanitizer_get_heap_size()) - qint64(__sanitizer_get_current_allocated_bytes());
#else
    const qint64 kept = qint64(mallinfo2().fordblks);
#endif
    // The two figures come from different sources and are not read at the same moment, so a
    // negative "kept" is taken as 0 and cannot raise the result above the resident size.
    return resident - std::max<qint64>(0, kept);
}

// The global functions the script sees; they take bytes as a Uint8Array, an ArrayBuffer or an
// array of numbers 0-255 and hand the host arrays of numbers. Returns the function that calls
// onBlock with the block's bytes as a Uint8Array.
const char kPrelude[] = R"JS(
(function (host, global) {
    function bytes(value, name) {
        var list;
        if (value instanceof ArrayBuffer)
            list = new Uint8Array(value);
        else if (ArrayBuffer.isView(value))
            list = new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
        else if (Array.isArray(value))
            list = value;
        else
            throw new TypeError(name + ": expected a Uint8Array, an ArrayBuffer or an array of bytes");
        var out = [];
        for (var i = 0; i < list.length; ++i) {
            var b = list[i];
            if (typeof b !== "number" || b !== Math.floor(b) || b < 0 || b > 255)
                throw new TypeError(name + ": byte " + i + " is not a number 0-255");
            out.push(b);
        }
        return out;
    }
    global.send = function (value) { return host.send(bytes(value, "send")); };
    global.sendHex = function (text) { return host.sendHex(String(text)); };
    global.sendText = function (text) { return host.sendText(String(text)); };
    global.after = function (ms, fn) { return host.after(Number(ms), fn, false, new Error().stack); };
    global.every = function (ms, fn) { return host.after(Number(ms), fn, true, new Error().stack); };
    global.cancel = function (id) { host.cancel(Number(id)); };
    global.crc16 = function (value) { return host.crc16(bytes(value, "crc16")); };
    global.sum8 = function (value) { return host.sum8(bytes(value, "sum8")); };
    global.xor8 = function (value) { return host.xor8(bytes(value, "xor8")); };
    global.log = function (text) { host.log(String(text)); };
    global.pass = function (text) { host.verdict(true, text === undefined ? "" : String(text)); };
    global.fail = function (text) { host.verdict(false, text === undefined ? "" : String(text)); };
    return function (dir, buffer, time) {
        if (typeof global.onBlock === "function")
            global.onBlock(dir, new Uint8Array(buffer), time);
    };
})
)JS";

// The line of the script's own file in a stack ("function@file:name:line" a frame, innermost
// first), not a line of the prelude; empty when no frame is in that file.
QString stackLine(const QString& stack, const QString& fileName)
{
    // For the frame "tick@file:demo.js:12" the place is "file:demo.js:12"; its last colon parts
    // the line "12" from the URL, whose path "demo.js" is compared with fileName. A frame without
    // "@" is taken whole, since indexOf then gives -1 and mid starts at 0.
    for (const QString& frame : stack.split(u'\n')) {
        const QString place = frame.mid(frame.indexOf(u'@') + 1);
        const qsizetype colon = place.lastIndexOf(u':');
        if (colon > 0 && QUrl(place.left(colon)).path() == fileName)
            return place.mid(colon + 1);
    }
    return {};
}

// The line where the error arose.
QString errorLine(const QJSValue& error, const QString& fileName)
{
    const QString line = stackLine(error.property(QStringLiteral("stack")).toString(), fileName);
    return line.isEmpty() ? error.property(QStringLiteral("lineNumber")).toString() : line;
}

// Expects the array that the prelude's bytes() built, whose elements are already checked to be
// whole numbers 0-255; the cast to char therefore keeps all eight bits of each.
QByteArray bytesOf(const QJSValue& list)
{
    const int n = list.property(QStringLiteral("length")).toInt();
    QByteArray bytes;
    bytes.reserve(n);
    for (int i = 0; i < n; ++i)
        bytes.append(char(list.property(quint32(i)).toInt()));
    return bytes;
}

} // namespace

// Interrupts the engine when a handler runs too long or the program's memory grows too much
// while it runs. Its thread sleeps while no handler runs.
class ScriptWatchdog
{
public:
    enum class Reason
    {
        None,
        Time,
        Memory
    };

    ScriptWatchdog() : m_thread([this] { run(); }) {}
    ~ScriptWatchdog()
    {
        {
            // The flag is set under the mutex so that the thread cannot test it, find it false and
            // then miss the notification before it starts to wait. The join must end before the
            // members the thread uses are destroyed.
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }

    // Starts a new time limit for one run of script code. The engine must stay alive until
    // disarm() returns.
    void arm(QJSEngine* engine, qint64 baseMemory)
    {
        std::lock_guard lock(m_mutex);
        m_engine = engine;
        m_baseMemory = baseMemory;
        m_deadline = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(ScriptHost::HandlerLimitMs);
        m_reason = Reason::None;
        m_armed = true;
        m_wake.notify_one();
    }
    // Returns why the handler was interrupted.
    Reason disarm()
    {
        // Waits for the mutex, so once this returns the thread no longer touches the engine and
        // the caller may delete it. No notification is needed: the thread finds m_armed false when
        // its current wait ends.
        std::lock_guard lock(m_mutex);
        m_armed = false;
        m_engine = nullptr;
        return m_reason;
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        while (!m_quit) {
            if (!m_armed) {
                m_wake.wait(lock);
                continue;
            }
            // Wakes at least about every 100 ms to sample the memory, but never plans a wait
            // beyond the deadline: with 40 ms left it waits 40 ms, not 100.
            const auto next = std::min(m_deadline, std::chrono::steady_clock::now() +
                                                       std::chrono::milliseconds(100));
            m_wake.wait_until(lock, next);
            // The mutex was free during the wait, so the handler may have ended meanwhile and
            // m_engine may be null. A reason already found is kept, so the first cause is the one
            // reported.
            if (!m_armed || m_reason != Reason::None)
                continue;
            if (std::chrono::steady_clock::now() >= m_deadline)
                m_reason = Reason::Time;
            else if (memoryInUse() - m_baseMemory > ScriptHost::MemoryLimitBytes)
                m_reason = Reason::Memory;
            if (m_reason != Reason::None)
                m_engine->setInterrupted(true); // safe from any thread
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    QJSEngine* m_engine = nullptr;
    std::chrono::steady_clock::time_point m_deadline;
    qint64 m_baseMemory = 0;
    Reason m_reason = Reason::None;
    bool m_armed = false;
    bool m_quit = false;
    // Declared last because members are initialised in this order: the thread starts at once in
    // run() and uses the mutex, the condition and the flags above.
    std::thread m_thread;
};

// What the script's global functions call.
class ScriptApi : public QObject
{
    Q_OBJECT
public:
    explicit ScriptApi(ScriptHost& host) : m_host(host) {}

    Q_INVOKABLE bool send(const QJSValue& bytes) { return m_host.sendBytes(bytesOf(bytes)); }
    Q_INVOKABLE bool sendHex(const QString& hex) { return m_host.sendHex(hex); }
    Q_INVOKABLE bool sendText(const QString& text) { return m_host.sendText(text); }
    // A negative delay becomes 0 and one above 86400000 ms (24 hours) is cut to that. The return
    // value is the timer's id, or 0 when none was started.
    Q_INVOKABLE int after(double ms, const QJSValue& function, bool repeat, const QString& stack)
    {
        return m_host.startTimer(int(std::clamp(ms, 0.0, 86400000.0)), function, repeat, stack);
    }
    Q_INVOKABLE void cancel(double id) { m_host.cancelTimer(int(id)); }
    // Carries the checksum from byte to byte, so the order of the bytes matters; an empty list
    // gives the start value itself.
    Q_INVOKABLE int crc16(const QJSValue& bytes)
    {
        quint16 crc = Proto::kCrc16Start;
        for (const char b : bytesOf(bytes))
            crc = Proto::Crc16ModbusStep(crc, quint8(b));
        return crc;
    }
    // The bytes go through hex text because that is the form in which the checksum function is
    // called here; xor8 does the same.
    Q_INVOKABLE int sum8(const QJSValue& bytes)
    {
        return Proto::ChecksumSum8(Conv::BytesToHexText(bytesOf(bytes)));
    }
    Q_INVOKABLE int xor8(const QJSValue& bytes)
    {
        return Proto::ChecksumXor8(Conv::BytesToHexText(bytesOf(bytes)));
    }
    Q_INVOKABLE void log(const QString& text) { m_host.log(text); }
    Q_INVOKABLE void verdict(bool passed, const QString& text) { m_host.setVerdict(passed, text); }

private:
    ScriptHost& m_host;
};

ScriptHost::ScriptHost(CapturePipeline& pipeline, SendComposer& composer, QObject* parent)
    : QObject(parent), m_pipeline(pipeline), m_composer(composer),
      m_watchdog(std::make_unique<ScriptWatchdog>())
{
    connect(&pipeline, &CapturePipeline::blockStored, this, &ScriptHost::blockStored);
}

ScriptHost::~ScriptHost()
{
    // With m_depth at 0, stop() deletes the engine at once. Otherwise it could put the work off to
    // a queued call, which would not be delivered to a destroyed object.
    m_depth = 0;
    stop();
}

bool ScriptHost::load(const QString& fileName)
{
    stop();
    // Kept before the file is opened, so that reload() can try the same file again after a failed
    // load.
    m_fileName = fileName;
    m_name = QFileInfo(fileName).fileName();
    QFile file(fileName);
    // The size is checked before anything is read; a file of exactly 1048576 bytes is still
    // accepted.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxScriptBytes) {
        fail(QStringLiteral("%1: skript nelze načíst (%2)")
                 .arg(fileName, file.size() > kMaxScriptBytes ? QStringLiteral("větší než 1 MiB")
                                                              : file.errorString()));
        return false;
    }
    m_program = QString::fromUtf8(file.readAll());
    // Where onBlock is defined, for the message when it runs too long (functions keep no
    // source place of their own).
    const QRegularExpressionMatch onBlock =
        QRegularExpression(QStringLiteral("\\bonBlock\\s*(=|:|\\()")).match(m_program);
    m_onBlockLine = onBlock.hasMatch()
                        ? QString::number(m_program.left(onBlock.capturedStart()).count(u'\n') + 1)
                        : QString();

    m_engine = new QJSEngine(this);
    auto* api = new ScriptApi(*this);
    // The engine as parent deletes the object along with itself, and C++ ownership keeps the
    // script's garbage collector from deleting it earlier.
    api->setParent(m_engine);
    QJSEngine::setObjectOwnership(api, QJSEngine::CppOwnership);
    const QJSValue prelude =
        m_engine->evaluate(QString::fromUtf8(kPrelude), QStringLiteral("<serscope>"));
    // The prelude evaluates to a function; calling it installs the global functions and returns
    // the one that hands blocks to onBlock.
    m_deliver = prelude.call({m_engine->newQObject(api), m_engine->globalObject()});
    // Measured after the engine and the prelude are set up, so their memory does not count as
    // growth caused by the script.
    m_baseMemory = memoryInUse();
    Q_EMIT runningChanged(true);

    log(QStringLiteral("Spouští se skript %1.").arg(m_name));
    // The top level may already send, so it counts as a handler: blocks stored meanwhile are
    // queued and a stop() is put off until the evaluation is over.
    ++m_depth;
    m_watchdog->arm(m_engine, m_baseMemory);
    // The name given here is what the engine writes into stack frames, and stackLine() compares
    // frames with the same m_name; the two must stay equal for error lines to be found.
    const QJSValue result = m_engine->evaluate(m_program, m_name, 1);
    const ScriptWatchdog::Reason reason = m_watchdog->disarm();
    --m_depth;
    if (reason != ScriptWatchdog::Reason::None || result.isError()) {
        fail(reason == ScriptWatchdog::Reason::Time
                 ? QStringLiteral("%1: běžel při načtení déle než 1 s a byl přerušen").arg(m_name)
             : reason == ScriptWatchdog::Reason::Memory
                 ? QStringLiteral("%1: zabral příliš mnoho paměti a byl přerušen").arg(m_name)
                 : QStringLiteral("%1:%2: %3")
                       .arg(m_name, errorLine(result, m_name), result.toString()));
        return false;
    }
    return running();
}

bool ScriptHost::reload()
{
    return !m_fileName.isEmpty() && load(m_fileName);
}

void ScriptHost::stop()
{
    // Without an engine there is nothing to end, so a repeated stop emits no second
    // runningChanged.
    if (!m_engine)
        return;
    if (m_depth > 0) { // a handler is on the stack: the script ends when it returns
        m_engine->setInterrupted(true);
        QMetaObject::invokeMethod(this, &ScriptHost::stop, Qt::QueuedConnection);
        return;
    }
    // The timers and m_deliver hold functions of the script, so they are released before the
    // engine. m_engine is null by the time the engine's destructor runs, so running() is already
    // false then and in the slots of runningChanged.
    qDeleteAll(m_timers);
    m_timers.clear();
    m_deliver = QJSValue();
    delete std::exchange(m_engine, nullptr);
    Q_EMIT runningChanged(false);
}

// The error is announced before the stop, so listeners get the message ahead of
// runningChanged(false). Also used before an engine exists, where stop() does nothing.
void ScriptHost::fail(const QString& message)
{
    Diag::Log(LogKind::Error, QStringLiteral("Skript: ") + message);
    Q_EMIT failed(message);
    stop();
}

void ScriptHost::call(const QJSValue& function, const QJSValueList& arguments, const QString& line)
{
    if (!m_engine || !function.isCallable())
        return;
    // Only the outermost call arms the watchdog; a call nested in it runs on the same deadline, so
    // nesting cannot lengthen the time allowed.
    const bool outermost = m_depth == 0;
    ++m_depth;
    if (outermost)
        m_watchdog->arm(m_engine, m_baseMemory);
    QJSValue f = function;
    const QJSValue result = f.call(arguments);
    const ScriptWatchdog::Reason reason =
        outermost ? m_watchdog->disarm() : ScriptWatchdog::Reason::None;
    // Lowered before fail() is reached: with m_depth back at 0, stop() deletes the engine right
    // away instead of queueing itself.
    --m_depth;
    if (reason == ScriptWatchdog::Reason::Time) {
        // An interruption carries no place: the line where the handler was defined or set.
        fail(QStringLiteral("%1:%2: obsluha běžela déle než 1 s a skript byl zastaven")
                 .arg(m_name, line.isEmpty() ? QStringLiteral("?") : line));
    } else if (reason == ScriptWatchdog::Reason::Memory) {
        failOnMemory();
    } else if (result.isError() && outermost) {
        fail(QStringLiteral("%1:%2: %3").arg(m_name, errorLine(result, m_name), result.toString()));
    } else if (outermost) {
        checkMemory();
    }
}

// Catches growth that the watchdog misses: a handler that ends within 20 ms may never meet one of
// its samples. Garbage is not held against the script: growth of 300 MiB that falls to 100 MiB
// after the collection lets it go on.
void ScriptHost::checkMemory()
{
    if (!m_engine || memoryInUse() - m_baseMemory <= MemoryLimitBytes)
        return;
    m_engine->collectGarbage();
    if (memoryInUse() - m_baseMemory > MemoryLimitBytes)
        failOnMemory();
}

void ScriptHost::failOnMemory()
{
    fail(QStringLiteral("%1: skript zabral příliš mnoho paměti a byl zastaven").arg(m_name));
}

void ScriptHost::blockStored(char direction, const QByteArray& bytes, QTime stamp)
{
    if (!m_engine)
        return;
    if (m_depth > 0) { // stored by a send from a handler: delivered once the handler returned
        // The lambda holds its own copy of the block and tests m_engine and m_depth anew when it
        // runs. Blocks queued this way keep their order among themselves.
        QMetaObject::invokeMethod(
            this, [this, direction, bytes, stamp] { blockStored(direction, bytes, stamp); },
            Qt::QueuedConnection);
        return;
    }
    // The byte array reaches the prelude as an ArrayBuffer, which it wraps in a Uint8Array. The
    // time is in milliseconds since midnight, so 01:00:00.000 gives 3600000.
    call(m_deliver,
         {QJSValue(QString(QLatin1Char(direction))), m_engine->toScriptValue(bytes),
          QJSValue(stamp.msecsSinceStartOfDay())},
         m_onBlockLine);
}

bool ScriptHost::sendBytes(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return false;
    // A positive result and SendWriting both count as success for the script; any other result
    // makes send() return false.
    const int result = m_composer.SendBytes(Conv::BytesToHexText(bytes), false, true);
    return result > 0 || result == SendWriting;
}

bool ScriptHost::sendHex(const QString& hex)
{
    QString compact = hex;
    // Spaces may stand anywhere, so "01 a0" becomes "01a0" and then "01A0" before conversion.
    // Other white space is not removed here.
    compact.remove(u' ');
    const QByteArray bytes = Conv::HexTextToBytes(Conv::CzechUpperCase(compact), false);
    return !bytes.isEmpty() && sendBytes(bytes);
}

bool ScriptHost::sendText(const QString& text)
{
    return sendBytes(Conv::TextToBytes(text));
}

int ScriptHost::startTimer(int ms, const QJSValue& function, bool repeat, const QString& stack)
{
    const QString line = stackLine(stack, m_name);
    // Returns 0 for no timer, a value that is not handed out as an id because m_nextTimer starts
    // at 1. The counter is not reset between scripts, so an id kept from an earlier one does not
    // hit a new timer.
    if (!m_engine || !function.isCallable() || m_timers.size() >= kMaxTimers)
        return 0;
    const int id = m_nextTimer++;
    auto* timer = new QTimer(this);
    timer->setSingleShot(!repeat);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(ms);
    connect(timer, &QTimer::timeout, this, [this, id, repeat, function, line] {
        // A one-shot timer leaves the table before its handler runs, so the handler can set
        // another even at the limit, and cancelling its own id there does nothing.
        if (!repeat)
            cancelTimer(id);
        call(function, {}, line);
    });
    m_timers.insert(id, timer);
    timer->start();
    return id;
}

void ScriptHost::cancelTimer(int id)
{
    // An unknown or already cancelled id gives a null pointer and is ignored. Deletion is deferred
    // because the call may come from within this timer's own timeout.
    if (QTimer* timer = m_timers.take(id))
        timer->deleteLater();
}

void ScriptHost::log(const QString& text)
{
    Diag::Log(LogKind::Info, QStringLiteral("Skript: ") + text);
    Q_EMIT logged(text);
}

// Only reports the result: the script goes on running and may give further verdicts.
void ScriptHost::setVerdict(bool passed, const QString& text)
{
    Diag::Log(LogKind::Info,
              QStringLiteral("Skript: %1 %2")
                  .arg(passed ? QStringLiteral("PASS") : QStringLiteral("FAIL"), text));
    Q_EMIT verdict(passed, text);
}

#include "ScriptHost.moc"
