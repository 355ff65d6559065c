#pragma once

// Qt
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// An INI file as the program's side files use it: section and key names compared without
// regard to letter case, keys kept in file order, values as written, every change written to
// the file at once (unless batched).
//
// Values lose surrounding blanks and quotes (double or single) enclosing them whole.
// Files are Windows-1250. A file that starts with a UTF-8 byte-order mark is UTF-8; with
// Utf8::WhenValid (hand-written files) a file that is valid UTF-8 is UTF-8 too. A file is
// written back in the encoding it was read in, and a rewrite changes only the lines of the keys
// and sections that were written or deleted: every other byte stays as it was. A UTF-16 file
// is read but never written (the refusal goes to the log).
class IniFile
{
public:
    enum class Utf8
    {
        WithBomOnly,
        WhenValid
    };
    enum class Encoding
    {
        Windows1250,
        Utf8,
        Utf8Bom,
        Utf16
    };

    explicit IniFile(const QString& path, Utf8 utf8 = Utf8::WithBomOnly);

    const QString& path() const { return m_path; }
    [[nodiscard]] Encoding encoding() const { return m_encoding; }
    // Reads the file again; a missing or unreadable file gives an empty content.
    void reload();
    // Parses bytes as the file's content (what reload() does after reading the file).
    void parse(const QByteArray& bytes);
    // The content as save() writes it.
    [[nodiscard]] QByteArray toBytes() const;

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

    // Writes the whole content to the file atomically; a UTF-16 file is never written.
    bool save();

    // While suppressed, no IniFile of the process writes its file: changes stay in memory
    // (a run that must leave the user's settings as they are).
    static void SetWritesSuppressed(bool suppressed);
    [[nodiscard]] static bool WritesSuppressed();

private:
    struct Line
    {
        QByteArray raw; // the line's bytes with its line end
        QString key;    // empty for a line that is not an entry
        QString value;
    };
    struct Section
    {
        QString name;      // empty for the lines before the first section
        QByteArray header; // the section line's bytes with its line end
        QList<Line> lines;
        QHash<QString, qsizetype> keyIndex; // case-folded key -> first line with it
    };

    Section* findSection(const QString& name);
    const Section* findSection(const QString& name) const;
    const Line* findLine(const QString& section, const QString& key) const;
    void addLine(const QByteArray& raw, QStringView text);
    void indexSections();
    static void indexKeys(Section& section);
    QString decode(const QByteArray& bytes) const;
    QByteArray encode(const QString& text) const;
    QByteArray entryBytes(const QByteArray& keyPart, const QString& value,
                          const QByteArray& lineEnd) const;
    void endLastLine();
    bool changed();

    QString m_path;
    Utf8 m_utf8;
    Encoding m_encoding = Encoding::Windows1250;
    QByteArray m_lineEnd = "\r\n";            // for new lines: the file's first line end
    QList<Section> m_sections;                // the first one holds the lines before any section
    QHash<QString, qsizetype> m_sectionIndex; // case-folded name -> first section with it
    QByteArray m_utf16;                       // the bytes of a UTF-16 file
    int m_batch = 0;
};
