/*
 * Moves the program to a temporary folder on construction and back on destruction, reopening the
 * settings after each switch.
 */
#include "support/TempAppDir.h"

#include "base/core/AppDir.h"

// Qt
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

TempAppDir::TempAppDir() : m_previous(App::AppDir())
{
    // The user's own configuration stays untouched (the update agent's value, for instance).
    QStandardPaths::setTestModeEnabled(true);
    App::SetAppDir(m_dir.path());
    App::OpenProgramSettings();
}

TempAppDir::~TempAppDir()
{
    // The folder is deleted only after this body, when m_dir is destroyed.
    App::SetAppDir(m_previous);
    App::OpenProgramSettings();
}

void TempAppDir::writeFile(const QString& name, const QByteArray& content) const
{
    const QString full = file(name);
    // Opening a file for writing creates no missing parent folders.
    QDir().mkpath(QFileInfo(full).path());
    QFile f(full);
    if (f.open(QIODevice::WriteOnly))
        f.write(content);
}

QByteArray TempAppDir::readFile(const QString& name) const
{
    QFile f(file(name));
    // A missing file reads like an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
