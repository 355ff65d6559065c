#pragma once

// Qt
#include <QList>
#include <QString>
#include <QStringList>

// An INI file as the program's side files use it: section and key names compared without
// regard to letter case, keys kept in file order, values as written, every change written to
// the file at once (unless batched). Lines that are neither sections nor entries are kept.
// Files are read as UTF-8 when they are valid UTF-8 with non-ASCII text, otherwise as
// Windows-1250, and written back in the encoding they were read in (new files: Windows-1250).
class IniFile
{
public:
    explicit IniFile(const QString& path);

    const QString& path() const { return m_path; }
    // Reads the file again; a missing or unreadable file gives an empty content.
    void reload();

    [[nodiscard]] QString readString(const QString& section, const QString& key,
                                     const QString& defaultValue = {}) const;
    // Decimal integer; a missing key or an unreadable value gives the default.
    [[nodiscard]] qint64 readInteger(const QString& section, const QString& key,
                                     qint64 defaultValue) const;
    // Stored as 1/0, read as an integer: non-zero is true.
    [[nodiscard]] bool readBool(const QString& section, const QString& key,
                                bool defaultValue) const;

    // Each write saves the file unless a batch is open. Returns false when saving failed.
    bool writeString(const QString& section, const QString& key, const QString& value);
    bool writeInteger(const QString& section, const QString& key, qint64 value);
    bool writeBool(const QString& section, const QString& key, bool value);

    [[nodiscard]] bool sectionExists(const QString& section) const;
    [[nodiscard]] bool valueExists(const QString& section, const QString& key) const;
    [[nodiscard]] QStringList sections() const;
    [[nodiscard]] QStringList keys(const QString& section) const;

    struct Entry
    {
        QString key;
        QString value;
    };
    struct SectionEntries
    {
        QString name;
        QList<Entry> entries; // in file order
    };
    // Every section in file order, one item per section line (a repeated name is listed again),
    // in one pass over the content: for readers of large files.
    [[nodiscard]] QList<SectionEntries> allSections() const;
    bool eraseSection(const QString& section);
    bool deleteKey(const QString& section, const QString& key);

    // Between beginBatch() and endBatch() changes are only kept in memory; endBatch saves.
    void beginBatch() { ++m_batch; }
    bool endBatch();

    // Writes the whole content to the file atomically.
    bool save();

private:
    struct Line
    {
        QString key;   // empty for a kept non-entry line
        QString value; // the raw line for a kept non-entry line
    };
    struct Section
    {
        QString name;
        QList<Line> lines;
    };

    Section* findSection(const QString& name);
    const Section* findSection(const QString& name) const;
    const Line* findLine(const QString& section, const QString& key) const;
    bool changed();

    QString m_path;
    QList<Section> m_sections; // the first one, with an empty name, holds lines before any section
    bool m_utf8 = false;
    int m_batch = 0;
};
