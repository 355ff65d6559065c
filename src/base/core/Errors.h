#pragma once

// Qt
#include <QString>
// std
#include <stdexcept>

// Errors that end the operation in progress and reach the program's error report.
class SerScopeError : public std::runtime_error
{
public:
    explicit SerScopeError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {}
    const QString& message() const { return m_message; }
    // Name of the error class as shown in reports.
    virtual QString className() const { return QStringLiteral("SerScopeError"); }

private:
    QString m_message;
};

// Checked file input/output failed (disk full, file removed, no rights).
class IoError : public SerScopeError
{
public:
    using SerScopeError::SerScopeError;
    QString className() const override { return QStringLiteral("EInOutError"); }
};

// A text could not be converted to a number.
class ConvertError : public SerScopeError
{
public:
    using SerScopeError::SerScopeError;
    QString className() const override { return QStringLiteral("EConvertError"); }
};

// Ends an operation silently; the error report ignores it.
class SilentAbort : public SerScopeError
{
public:
    SilentAbort() : SerScopeError(QStringLiteral("Operation aborted")) {}
    QString className() const override { return QStringLiteral("EAbort"); }
};
