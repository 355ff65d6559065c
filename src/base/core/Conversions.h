#pragma once

// Qt
#include <QByteArray>
#include <QString>
#include <QTime>
// std
#include <cstdint>

// Byte strings are QByteArray; each byte is one Windows-1250 character. Positions in the
// text helpers count from 1.
namespace Conv {

[[nodiscard]] QByteArray HexTextToBytes(const QString& text, bool spaceForZero);
// The value of one hex digit (either case), -1 for any other character.
[[nodiscard]] constexpr int HexDigitValue(char16_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}
[[nodiscard]] QString BytesToHexText(const QByteArray& bytes);
// -1 when a character above '9' is not a hex digit; throws ConvertError for one below '0'.
[[nodiscard]] qint64 HexTextToValue(const QString& text);
[[nodiscard]] QString ValueToHexText(quint64 value);
[[nodiscard]] QString ValueToBinText(quint64 value);

[[nodiscard]] QString TimeStampText(const QTime& time, QChar s1, QChar s2);
[[nodiscard]] QString TimeStampText(QChar s1, QChar s2); // current local time
// Throws ConvertError on a malformed stamp.
[[nodiscard]] QString TimeStampDiffText(const QString& later, const QString& earlier);

[[nodiscard]] QString CzechUpperCase(const QString& text);

struct Match
{
    bool found = false;
    int first = 0;
    int last = 0;
};
[[nodiscard]] bool ContainsFrom(int start, const QString& text, const QString& pattern,
                                bool caseSensitive);
[[nodiscard]] Match FindFrom(int start, const QString& text, const QString& pattern,
                             bool caseSensitive);
[[nodiscard]] QString ReplaceAllFrom(int start, const QString& text, const QString& pattern,
                                     const QString& replacement, bool caseSensitive);

// Appends '/' to a non-empty directory name that lacks it.
[[nodiscard]] QString IncludeTrailingSeparator(const QString& dir);

// Windows-1250 bytes <-> text; every one of the 256 bytes has its own character.
[[nodiscard]] QString BytesToText(const QByteArray& bytes);
[[nodiscard]] QByteArray TextToBytes(const QString& text);
// The character a byte is drawn as: control characters and NUL as their Unicode pictures.
[[nodiscard]] QChar VisibleChar(char byte);

// Identity values compiled into the program, read by value name ("ProductName",
// "FileVersion", ...). Only the language key "040504E2" is present; the file name is
// accepted for the program's own file.
[[nodiscard]] QString FileVersionText(const QString& file, const QString& languageKey,
                                      const QString& valueName);
// "<model name> (<MHz> MHz)" from a /proc/cpuinfo text; empty when it has no model name.
[[nodiscard]] QString ProcessorNameFromCpuInfo(const QByteArray& cpuinfo);
[[nodiscard]] QString ProcessorNameText();

} // namespace Conv
