#pragma once

// Qt
#include <QString>

// A system-wide single-instance lock: an abstract-namespace Unix socket bound to a fixed
// name. The kernel releases it the moment the holding process ends, also after a crash.
class InstanceLock
{
public:
    enum class Result
    {
        Acquired,
        HeldByAnother,
        Unavailable // the lock cannot be created at all; the program runs anyway
    };
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    Result acquire(const QString& name);
    void release();

    // The name of the lock of one port's recorder: a device path as the real path of the
    // device (two names of one device share it), any other port name as given.
    [[nodiscard]] static QString PortLockName(const QString& port);

private:
    int m_fd = -1;
};
