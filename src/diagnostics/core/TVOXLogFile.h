#pragma once

#include "base/core/Log.h"

// Qt
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>
// std
#include <functional>

namespace Diag {
// The locale's short date and long time (without a time zone), as the log and the reports
// write a moment.
[[nodiscard]] QString DateTimeText(const QDateTime& moment, const QLocale& locale = QLocale());
// The separator line of the start and stop blocks: 89 minus signs.
[[nodiscard]] QString LogSeparator();
} // namespace Diag

// The day's application log: the lines are kept in memory (at most LineLimit) and the whole
// file is rewritten every SaveInterval added lines, when forced and at the end.
class TVOXLogFile
{
public:
    static constexpr int LineLimit = 5000;
    static constexpr int SaveInterval = 100;
    using Clock = std::function<QDateTime()>;
    // The texts of the start block at the given moment.
    using StartBlock = std::function<QStringList(const QDateTime& now)>;

    TVOXLogFile(const QString& fileName, StartBlock startBlock, Clock clock);
    // Writes the stop block when enabled.
    ~TVOXLogFile();
    TVOXLogFile(const TVOXLogFile&) = delete;
    TVOXLogFile& operator=(const TVOXLogFile&) = delete;

    [[nodiscard]] const QString& fileName() const { return m_fileName; }
    [[nodiscard]] bool enabled() const { return m_enabled; }
    [[nodiscard]] const QStringList& lines() const { return m_lines; }

    // On: keeps the day's earlier runs and adds the start block; when that fails, logging
    // stays off and the failure is shown in a message box. Off: adds the stop block and saves.
    void setEnabled(bool on);
    // Ignored while disabled; failures are ignored.
    void add(LogKind kind, const QString& text, bool force = false);
    // Rewrites the file from the lines in memory (while enabled); false when that failed.
    bool save();

private:
    bool start(QString& error);
    bool write(QString* error);
    void append(const QStringList& lines);

    QString m_fileName;
    StartBlock m_startBlock;
    Clock m_clock;
    QStringList m_lines;
    int m_sinceSave = 0;
    bool m_enabled = false;
};
