#pragma once

// Qt
#include <QByteArray>
#include <QHash>
#include <QJSValue>
#include <QObject>
#include <QString>
#include <QTime>
// std
#include <memory>

class CapturePipeline;
class QJSEngine;
class QTimer;
class ScriptWatchdog;
class SendComposer;

// Runs one script file (JavaScript) against the capture and the send path. The script sees
// only the functions the program gives it: onBlock(dir, bytes, time) is called for every
// stored block; send, sendHex, sendText, after, every, cancel, crc16, sum8, xor8, log, pass
// and fail. A handler that runs longer than HandlerLimitMs is interrupted, and so is a script
// under which the program's memory grows by more than MemoryLimitBytes; an error stops the
// script alone, the capture goes on.
class ScriptHost : public QObject
{
    Q_OBJECT
public:
    static constexpr int HandlerLimitMs = 1000;
    static constexpr qint64 MemoryLimitBytes = qint64(256) * 1024 * 1024;

    ScriptHost(CapturePipeline& pipeline, SendComposer& composer, QObject* parent = nullptr);
    ~ScriptHost() override;

    // Loads the file and runs its top level; a script already running is stopped first.
    // False, with the error reported, when it cannot be read or fails.
    bool load(const QString& fileName);
    // Loads the file of the last load again.
    bool reload();
    void stop();
    [[nodiscard]] bool running() const { return m_engine != nullptr; }
    [[nodiscard]] const QString& fileName() const { return m_fileName; }

    // The script's API (called by the script through its global functions).
    bool sendBytes(const QByteArray& bytes);
    bool sendHex(const QString& hex);
    bool sendText(const QString& text);
    // stack is the script's stack where the timer was set.
    int startTimer(int ms, const QJSValue& function, bool repeat, const QString& stack);
    void cancelTimer(int id);
    void log(const QString& text);
    void setVerdict(bool passed, const QString& text);

Q_SIGNALS:
    // A line of log(), or the program's own line about the script (loaded, stopped).
    void logged(const QString& line);
    // An error stopped the script: "file:line: message".
    void failed(const QString& message);
    // pass() or fail() was called.
    void verdict(bool passed, const QString& text);
    void runningChanged(bool running);

private:
    void blockStored(char direction, const QByteArray& bytes, QTime stamp);
    // Calls the function under the watchdog; an error or an interruption stops the script.
    // line is where the handler was defined or set, for the message of an interruption.
    void call(const QJSValue& function, const QJSValueList& arguments, const QString& line);
    void fail(const QString& message);
    void checkMemory();
    void failOnMemory();

    CapturePipeline& m_pipeline;
    SendComposer& m_composer;
    std::unique_ptr<ScriptWatchdog> m_watchdog;
    QJSEngine* m_engine = nullptr;
    QJSValue m_deliver; // wraps a block's bytes for onBlock
    QHash<int, QTimer*> m_timers;
    int m_nextTimer = 1;
    QString m_fileName;
    QString m_name; // the file's name without its folder, as the messages give it
    QString m_program;
    QString m_onBlockLine;
    qint64 m_baseMemory = 0;
    int m_depth = 0; // handler calls in progress (a send from a handler stores a block)
};
