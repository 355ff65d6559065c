#pragma once

// Qt
#include <QString>
#include <QStringList>
// std
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

// The numeric addresses of a host, looked up in a thread of its own that may outlive the
// connection: a name server that does not answer must not hold up closing the port.
class NetLookup
{
public:
    explicit NetLookup(const QString& host);

    // Waits for the answer until stop is set (with a call of cancel()); false when stopped.
    bool wait(const std::atomic<bool>& stop) const;
    void cancel() const;
    // After wait(): the addresses, or the reason there are none.
    [[nodiscard]] QStringList hosts() const;
    [[nodiscard]] QString failure() const;

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable answered;
        bool done = false;
        int error = 0;
        QStringList hosts;
    };
    std::shared_ptr<State> m_state;
};
