#pragma once

// Qt
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// A detailed linker map of the program's build: segments with their modules, publics by value
// and line numbers. Offsets are relative to the start of the code segment (segment 0001).
class TVOXMapFile
{
public:
    TVOXMapFile() = default;
    // Reads the file when it exists; an unreadable or malformed map leaves it unloaded.
    explicit TVOXMapFile(const QString& fileName);

    // Throws SerScopeError "Chybný MAP soubor: <name>." when a required heading is missing.
    void load(const QStringList& lines, const QString& fileName);
    [[nodiscard]] bool loaded() const { return m_loaded; }

    // An error address turned into a code offset: address - load address - 0x1000.
    [[nodiscard]] static quint64 OffsetOf(quint64 address, quint64 loadAddress)
    {
        return address - loadAddress - 0x1000;
    }

    // Each lookup gives "<Unknown>" when nothing matches.
    [[nodiscard]] QString moduleAt(quint64 offset) const;
    [[nodiscard]] QString symbolAt(quint64 offset) const;
    [[nodiscard]] QString lineAt(const QString& module, quint64 offset) const;

private:
    struct Segment
    {
        quint64 start;
        quint64 length;
        QString module;
    };
    struct Public
    {
        quint64 offset;
        QString name;
    };
    struct LineEntry
    {
        QString line;
        quint64 offset;
    };

    QList<Segment> m_segments;
    QList<Public> m_publics;
    QHash<QString, QList<LineEntry>> m_lines; // by module
    bool m_loaded = false;
};
