#pragma once

// Qt
#include <QString>
#include <QTemporaryDir>

// A temporary program folder: AppDir points at it and ProgramSettings is read from it for the
// fixture's lifetime.
class TempAppDir
{
public:
    TempAppDir();
    ~TempAppDir();
    QString path() const { return m_dir.path() + QLatin1Char('/'); }
    QString file(const QString& name) const { return path() + name; }
    void writeFile(const QString& name, const QByteArray& content) const;
    QByteArray readFile(const QString& name) const;

private:
    QTemporaryDir m_dir;
    QString m_previous;
};
