/*
 * Holds the fixed table of device protocols, looked up by page index. Each entry gives a page's
 * names, its fields with their built-in HEX contents, the rows that may be edited, the row that
 * receives a bound result and, on some pages, a counter row. The table is built on the first
 * lookup and handed out by const reference, so changed contents have to be kept elsewhere.
 */
#include "protocols/core/ProtocolPage.h"

// std
#include <array>

namespace Proto {

namespace {

// The ASCII text and the template tag start out empty. The description is UTF-16 because it may
// hold Czech letters.
FrameField field(const char16_t* description, const char* hex)
{
    return FrameField{QString::fromUtf16(description), QString::fromLatin1(hex), {}, {}};
}

// Entries must stand in the order of PageIndex, because Page() finds them by position and does not
// compare their index member. Field numbers count from 0 and must follow any change in the field
// order: in Conel, {1, 4} makes Odesílatel and Data editable, and the 4 after it makes Data the
// row for a bound result. An entry that ends there keeps counterField at -1.
std::array<ProtocolPage, PageCount> makePages()
{
    // Tremo2 and Tremo3 share their fields; they differ in the header and the length width.
    const auto tremo = [](int index, const char* name, const char* header, const char* length) {
        // Editable are rows 0 to 4 and 6, which leaves out the length (5) and the CRC (7). The
        // final 3 makes Číslo vys. paketu the counter.
        return ProtocolPage{index,
                            QString::fromLatin1(name),
                            QString::fromLatin1(name),
                            {field(u"Hlavička", header), field(u"Adresát", "00"),
                             field(u"Odesílatel", "00"), field(u"Číslo vys. paketu", "00"),
                             field(u"Číslo příjm. paketu", "00"), field(u"Délka dat", length),
                             field(u"Data", "00"), field(u"CRC", "")},
                            {0, 1, 2, 3, 4, 6},
                            6,
                            3};
    };
    return {{
        {TremoKorva,
         QStringLiteral("TremoKorva"),
         QStringLiteral("Tremo - Korva"),
         {field(u"Začátek bloku", "02"), field(u"Délka bloku H", "00"),
          field(u"Délka bloku L", "09"), field(u"Adresa příjemce", "20"),
          field(u"Adresa odesílatele", "5F"), field(u"Data", ""), field(u"Konec bloku dat", "03"),
          field(u"CRC H", "00"), field(u"CRC L", "00"), field(u"Konec bloku", "04")},
         {3, 4, 5},
         5},
        {TremoServisni,
         QStringLiteral("TremoServisni"),
         QStringLiteral("Tremo - servisní"),
         {field(u"StartByte", "45"), field(u"Adresa příjemce", "01"),
          field(u"Počet dat. bytů", "00"), field(u"Data", ""), field(u"CRC", "00")},
         {1, 3},
         3},
        {Conel,
         QStringLiteral("Conel"),
         QStringLiteral("Conel"),
         {field(u"Začátek bloku", "44"), field(u"Odesílatel", "00"), field(u"Délka dat L", "09"),
          field(u"Délka dat H", "00"), field(u"Data", ""), field(u"CRC", "00")},
         {1, 4},
         4},
        tremo(Tremo2, "Tremo2", "CC", "0000"),
        tremo(Tremo3, "Tremo3", "AA", "00"),
        {KVT01,
         QStringLiteral("KVT01"),
         QStringLiteral("KVT01"),
         {field(u"Hlavička dat", "46"), field(u"Č. vysílané zprávy", "00"),
          field(u"Délka Hi", "00"), field(u"Délka Lo", "00"), field(u"Data", "00"),
          field(u"CRC", "00")},
         {1, 4},
         4,
         1},
        {ModBus,
         QStringLiteral("ModBus"),
         QStringLiteral("ModBus"),
         {field(u"Adresa Slave", "CC"), field(u"Funkce", "00"), field(u"Data", "00"),
          field(u"CRC H", "00"), field(u"CRC L", "00")},
         {0, 1, 2},
         2},
        {Satel,
         QStringLiteral("Satel"),
         QStringLiteral("Satel"),
         {field(u"Hlavička dat", "DA"), field(u"Adresa příjemce", "00"),
          field(u"Adresa příjemce", "00"), field(u"Délka Hi", "00"), field(u"Délka Lo", "00"),
          field(u"Odesílatel", "00"), field(u"Č. vysílané zprávy", "00"),
          field(u"Č. vysílané zprávy", "00"), field(u"Data", "00"), field(u"CRC", "00")},
         {0, 1, 5, 6, 8},
         8,
         6},
    }};
}

} // namespace

const ProtocolPage& Page(int index)
{
    // Initialised once, on the first call. at() throws std::out_of_range for a bad index, a
    // negative one included, since it becomes a huge size_t.
    static const std::array<ProtocolPage, PageCount> pages = makePages();
    return pages.at(size_t(index));
}

} // namespace Proto
