#pragma once

// Qt
#include <QByteArray>
#include <QList>
#include <QString>

// A block read back from a text log.
struct TextLogBlock
{
    QString stamp; // "YYYY-MM-DD HH:MM:SS.mmm"
    char direction = '?';
    QByteArray bytes;
    bool operator==(const TextLogBlock&) const = default;
};

// Reads a text log's lines back into blocks, from the hex digits; a line that does not follow
// the format, or an offset out of order, makes the result empty and names the line in error.
inline QList<TextLogBlock> ReadTextLog(const QByteArray& text, QString* error = nullptr)
{
    QList<TextLogBlock> blocks;
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray& line = lines.at(i);
        if (line.isEmpty() && i == lines.size() - 1)
            break;
        const auto fail = [&] {
            if (error)
                *error = QStringLiteral("line %1: %2").arg(i + 1).arg(QString::fromUtf8(line));
            return QList<TextLogBlock>();
        };
        // Date, time, direction and offset, then the hex digits up to " |".
        const QList<QByteArray> head = line.left(40).split(' ');
        const qsizetype bar = line.indexOf(" |");
        if (head.size() < 5 || head.at(2).size() != 1 || bar < 0 || !line.endsWith('|'))
            return fail();
        bool ok = false;
        const qint64 offset = head.at(3).toLongLong(&ok);
        const qsizetype hexStart =
            head.at(0).size() + head.at(1).size() + head.at(2).size() + head.at(3).size() + 4;
        const QByteArray hex = line.mid(hexStart, bar - hexStart);
        if (!ok || hex.size() % 3 != 2 || hex.size() > 40 * 3 - 1)
            return fail();
        QByteArray bytes;
        for (qsizetype at = 0; at < hex.size(); at += 3) {
            if (at + 2 < hex.size() && hex.at(at + 2) != ' ')
                return fail();
            const QByteArray digits = hex.mid(at, 2);
            if (digits.toUpper() != digits)
                return fail();
            bytes.append(char(digits.toInt(&ok, 16)));
            if (!ok)
                return fail();
        }
        const QString stamp = QString::fromLatin1(head.at(0) + ' ' + head.at(1));
        const char direction = head.at(2).at(0);
        if (offset == 0) {
            blocks.append({stamp, direction, bytes});
        } else if (blocks.isEmpty() || blocks.back().bytes.size() != offset ||
                   blocks.back().stamp != stamp || blocks.back().direction != direction) {
            return fail();
        } else {
            blocks.back().bytes.append(bytes);
        }
    }
    return blocks;
}
