/*
 * Keeps the behaviour switches, highlight colours and store bound in memory and moves them between
 * there and an IniFile. Two constant tables give the switches and colour pairs their keys and
 * captions, and reading, writing and Describe index them by enum value. Current holds the one
 * shared copy and reloads it when the settings generation changes; changes made in memory but not
 * written are then lost.
 */
#include "base/core/ProgramOptions.h"

#include "base/core/AppDir.h"
#include "base/core/IniFile.h"

namespace {

const QString kBooleans = QStringLiteral("BOOLEANS");
const QString kColors = QStringLiteral("Colors");
const QString kValues = QStringLiteral("Values");
const QString kMaxStoreKey = QStringLiteral("MaxStoreMiB");

// Indexed by BehaviourSwitch cast to a number, so the entries must stay in the order of that enum;
// a swapped pair would tie a switch to another's key.
constexpr std::array<SwitchInfo, kBehaviourSwitchCount> kSwitches{{
    {"CB_Set_ShowInfoSucSave", "Zobrazovat informaci o úspěšném uložení dat do souboru"},
    {"CB_Set_ShowInfoSucLoad", "Zobrazovat informaci o úspěšném načtení dat ze souboru"},
    {"CB_Set_ShowInfoSelSaving",
     "Zobrazovat informaci po zvolení ukládání průběhu komunikace do souboru"},
    {"CB_Set_ConfirmEraseWin", "Potvrzení před vymazáním obsahu okna"},
    {"CB_Set_ConfirmLoadData", "Potvrzení před načtením dat ze souboru"},
    {"CB_Set_ConfirmEndSaving", "Potvrzení před ukončením ukládání průběhu komunikace do souboru"},
    {"CB_Set_PauseAfterLoadData", "Po načtení dat ze souboru pozastavit vysílání a přijímání dat"},
    {"CB_Set_ConfirmOnHalt", "Před ukončením programu nabídnout možnost uložení dat"},
}};

// Red is the lowest byte, so 0x00FF00 is green and 0x800000 a dark blue.
constexpr ColourValue kBlack = 0x000000;
constexpr ColourValue kWhite = 0xFFFFFF;
constexpr ColourValue kRed = 0x0000FF;

// Same order as Highlight, which indexes it; the order in the file comes from kWriteOrder instead.
constexpr std::array<HighlightInfo, kHighlightCount> kHighlights{{
    {"LAB_OffSetBarva",
     "Značka pro počítání bytů",
     "OffsetFont",
     "OffsetBrush",
     {kBlack, 0x00FFFF}},
    {"LAB_FndBarva", "Nalezený text", "FndFont", "FndBrush", {kRed, 0x800000}},
    {"LAB_CopyBarva", "Blok ke kopírování", "CopyFont", "CopyBrush", {kBlack, kRed}},
    {"LAB_BarvickyBarva",
     "Uživatelské obarvení textu",
     "ZvyrazFont",
     "ZvyrazBrush",
     {kWhite, 0x808080}},
    {"LAB_BarvickySndrBarva",
     "Obarvení odesílatele",
     "ZvyrazSndrFont",
     "ZvyrazSndrBrush",
     {kBlack, kRed}},
    {"LAB_BarvickyRcvrBarva",
     "Obarvení příjemce",
     "ZvyrazRcvrFont",
     "ZvyrazRcvrBrush",
     {kBlack, 0x00FF00}},
}};

// The order in which "OK" writes the colour pairs.
constexpr std::array<Highlight, kHighlightCount> kWriteOrder{
    Highlight::Offset, Highlight::Zvyraz,     Highlight::Copy,
    Highlight::Fnd,    Highlight::ZvyrazSndr, Highlight::ZvyrazRcvr};

ColourValue ReadColour(const IniFile& ini, const char* key, ColourValue defaultValue)
{
    return ColourFromText(ini.readString(kColors, QLatin1String(key))).value_or(defaultValue);
}

} // namespace

const SwitchInfo& Describe(BehaviourSwitch s)
{
    return kSwitches[size_t(s)];
}

const HighlightInfo& Describe(Highlight h)
{
    return kHighlights[size_t(h)];
}

ProgramOptions& ProgramOptions::Current()
{
    static ProgramOptions options;
    // The settings generation that options was last read for; an unchanged number skips the file.
    static int generation = -1;
    if (generation != App::ProgramSettingsGeneration()) {
        generation = App::ProgramSettingsGeneration();
        options.read(App::ProgramSettings());
    }
    // Always the same object, so a reference kept by a caller sees the reloaded values.
    return options;
}

void ProgramOptions::read(const IniFile& ini)
{
    // A switch without a stored value starts as on.
    for (int i = 0; i < kBehaviourSwitchCount; ++i)
        m_switches[size_t(i)] =
            ini.readBool(kBooleans, QLatin1String(kSwitches[size_t(i)].key), true);
    for (int i = 0; i < kHighlightCount; ++i) {
        const HighlightInfo& h = kHighlights[size_t(i)];
        m_pairs[size_t(i)] = {ReadColour(ini, h.fontKey, h.defaults.font),
                              ReadColour(ini, h.brushKey, h.defaults.brush)};
    }
    // Goes through the setter, which clamps: -5 becomes 0, and 20000000 becomes 16777216.
    setMaxStoreMiB(ini.readInteger(kValues, kMaxStoreKey, 0));
}

bool ProgramOptions::write(IniFile& ini) const
{
    // The writes up to endBatch are saved together, and its result tells whether that succeeded.
    ini.beginBatch();
    for (int i = 0; i < kBehaviourSwitchCount; ++i)
        ini.writeBool(kBooleans, QLatin1String(kSwitches[size_t(i)].key), m_switches[size_t(i)]);
    for (Highlight h : kWriteOrder) {
        ini.writeString(kColors, QLatin1String(Describe(h).fontKey), ColourToText(pair(h).font));
        ini.writeString(kColors, QLatin1String(Describe(h).brushKey), ColourToText(pair(h).brush));
    }
    // A file that never had a bound gets none written while there is none.
    if (m_maxStoreMiB != 0 || ini.valueExists(kValues, kMaxStoreKey))
        ini.writeInteger(kValues, kMaxStoreKey, m_maxStoreMiB);
    return ini.endBatch();
}
