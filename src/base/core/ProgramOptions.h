#pragma once

#include "base/core/Colours.h"

// Qt
#include <QString>
// std
#include <algorithm>
#include <array>

class IniFile;

// The behaviour switches of section "BOOLEANS", in the order they are shown and written.
enum class BehaviourSwitch
{
    ShowInfoSucSave,
    ShowInfoSucLoad,
    ShowInfoSelSaving,
    ConfirmEraseWin,
    ConfirmLoadData,
    ConfirmEndSaving,
    PauseAfterLoadData,
    ConfirmOnHalt,
};
constexpr int kBehaviourSwitchCount = 8;

// The highlight colour pairs of section "Colors", in the order of their labels.
enum class Highlight
{
    Offset,     // byte mark
    Fnd,        // found text
    Copy,       // copy block
    Zvyraz,     // hand colouring
    ZvyrazSndr, // frames of the sender
    ZvyrazRcvr, // frames of the receiver
};
constexpr int kHighlightCount = 6;

struct SwitchInfo
{
    const char* key; // also the check box's name
    const char* caption;
};
struct HighlightInfo
{
    const char* label;
    const char* caption;
    const char* fontKey;
    const char* brushKey;
    ColourPair defaults;
};
[[nodiscard]] const SwitchInfo& Describe(BehaviourSwitch s);
[[nodiscard]] const HighlightInfo& Describe(Highlight h);

// The program's in-memory copy of the behaviour switches and highlight colours. The program
// settings dialog edits it; every other part reads it at the moment of use.
class ProgramOptions
{
public:
    // The copy of the open ProgramSettings; read from the file when that was (re)opened.
    [[nodiscard]] static ProgramOptions& Current();

    [[nodiscard]] bool isOn(BehaviourSwitch s) const { return m_switches[size_t(s)]; }
    void setOn(BehaviourSwitch s, bool on) { m_switches[size_t(s)] = on; }
    [[nodiscard]] const ColourPair& pair(Highlight h) const { return m_pairs[size_t(h)]; }
    void setPair(Highlight h, const ColourPair& pair) { m_pairs[size_t(h)] = pair; }
    // "Maximální velikost záznamu": the capture store's bound in MiB, 0 = none.
    [[nodiscard]] qint64 maxStoreMiB() const { return m_maxStoreMiB; }
    void setMaxStoreMiB(qint64 mib) { m_maxStoreMiB = std::clamp<qint64>(mib, 0, kMaxStoreMiB); }
    static constexpr qint64 kMaxStoreMiB = 1 << 24; // 16 TiB

    // ReadColourSettings: all switches, colours and the store's bound from the file; a missing
    // key or a value that is not a colour (a number) gives that key's default.
    void read(const IniFile& ini);
    // The switches to "BOOLEANS" in table order, then the colours to "Colors" in the file's
    // order, then the store's bound to "Values" unless the file has none and there is none (one
    // save). Returns false when the file could not be written.
    bool write(IniFile& ini) const;

private:
    std::array<bool, kBehaviourSwitchCount> m_switches{};
    std::array<ColourPair, kHighlightCount> m_pairs{};
    qint64 m_maxStoreMiB = 0;
};

// Shorthand for the readers of a switch.
[[nodiscard]] inline bool SwitchOn(BehaviourSwitch s)
{
    return ProgramOptions::Current().isOn(s);
}
