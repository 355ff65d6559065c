#pragma once

#include "base/core/ProgramOptions.h"

// Qt
#include <QDialog>
// std
#include <array>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTabWidget;

// "Nastavení programu ...": the behaviour switches, the store's bound and the highlight colours.
// Its controls show ProgramOptions::Current() outside an open dialog; "OK" writes them to the
// settings file.
class TDlg_Settings : public QDialog
{
    Q_OBJECT
public:
    explicit TDlg_Settings(QWidget* parent = nullptr);

    // Reads all switches, the bound and the colours from ProgramSettings into the options and the
    // controls.
    void ReadColourSettings();
    // The pair the label of h shows now.
    [[nodiscard]] ColourPair labelPair(Highlight h) const { return m_pairs[size_t(h)]; }
    // A click on a colour label (edits that pair with the colour chooser).
    void editPair(Highlight h);

    // The colour chooser; by default none (the pair stays). Set by the module.
    std::function<std::optional<ColourPair>(const ColourPair&)> chooseColours;

    QTabWidget* PageControl;
    std::array<QCheckBox*, kBehaviourSwitchCount> switches{};
    // "Maximální velikost záznamu" in MiB, 0 = no bound.
    QSpinBox* SE_Set_MaxStore;
    std::array<QLabel*, kHighlightCount> colourLabels{};
    QPushButton* CorelButton22; // OK
    QPushButton* CorelButton23; // Storno

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    void okClick();
    void setLabelPair(Highlight h, const ColourPair& pair);

    std::array<ColourPair, kHighlightCount> m_pairs{};
};
