#include "FuzzTargets.h"

#include "analysis/core/ProtocolTable.h"
#include "analysis/core/TextSearch.h"
#include "base/core/Conversions.h"
#include "base/core/IniFile.h"

#include "capture/tst_datafiles_support.h"

namespace Fuzz {

QString AddrPairDefinitions(const QByteArray& input)
{
    CaptureFixture f;
    IniFile ini(f.dir.file(QStringLiteral("AddrPair.def")), IniFile::Utf8::WhenValid);
    ini.parse(input);
    const ProtocolTable table = Analysis::LoadProtocolTable(ini);
    for (const ProtocolDefinition& protocol : table) {
        for (const StationPair& pair : protocol.pairs) {
            for (const bool reversed : {false, true}) {
                const QString pattern = Analysis::FrameHeaderPattern(protocol, pair, reversed);
                if (!Analysis::HexCellPattern(pattern))
                    return QStringLiteral("the header pattern %1 of %2 is no search pattern")
                        .arg(pattern, protocol.name);
            }
        }
    }
    // The input's first bytes as a view row under the cursor.
    const QByteArray bytes = input.left(kBytesPerRow);
    ViewRow row;
    row.setBlockRow(QStringLiteral("R-10:00:00.000"), bytes.size(), bytes.constData(),
                    int(bytes.size()));
    for (int column = 0; column < kViewColumns; ++column)
        (void)Analysis::DecodeAtCursor(table, row, column);
    return {};
}

QString SearchPattern(const QByteArray& input)
{
    // Two bytes choose a slice of the rest, which is captured as one block; the slice is
    // searched for as hex and as characters and must be found where it first occurs.
    const QByteArray captured = input.mid(2);
    if (captured.isEmpty())
        return {};
    CaptureFixture f;
    f.append(captured);
    const qsizetype start = uchar(input[0]) % captured.size();
    const QByteArray slice = captured.mid(start, 1 + uchar(input[1]) % 16);
    const qsizetype first = captured.indexOf(slice);
    const SearchHit expected{first / kBytesPerRow, int(2 + first % kBytesPerRow),
                             (first + slice.size() - 1) / kBytesPerRow};
    const HexFind hex = Analysis::FindHexPattern(f.store, 2, 0, Conv::BytesToHexText(slice));
    if (hex.result != FindResult::Found || !(hex.hit == expected))
        return QStringLiteral("the hex search missed the first occurrence");
    const auto chars = Analysis::FindCharPattern(f.store, 2, 0, Conv::BytesToText(slice), true);
    if (!chars || !(*chars == expected))
        return QStringLiteral("the character search missed the first occurrence");
    // The whole input as the user's pattern text.
    const QString text = Conv::BytesToText(input);
    (void)Analysis::FindHexPattern(f.store, 2, 0, text);
    (void)Analysis::FindCharPattern(f.store, 2, 0, text, false);
    return {};
}

} // namespace Fuzz
