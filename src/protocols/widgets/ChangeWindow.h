#pragma once

#include "protocols/core/ChangeEditor.h"

// Qt
#include <QList>
#include <QWidget>
// std
#include <array>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class QTreeWidget;
class ProtocolBook;

// The change window ZmenitObsahWin of the protocol window: edits one field of a page as HEX or
// ASCII, applies it to the book and the page's file, and offers the field's templates in the
// two pickers and stores new ones through the naming window. The pickers and the naming window
// are tool windows of the owner beside this one, so that disabling this window leaves the
// naming window usable.
class ChangeWindow : public QWidget
{
    Q_OBJECT
public:
    ChangeWindow(ProtocolBook& book, QWidget* owner);

    // Opens the window for a field of the page, which it edits until it is opened again.
    void open(int page, int field);
    // This window and both pickers hide (the naming window hides with them).
    void hideWithPickers();

    // Handlers, named after their controls.
    void RB_ModeClick(Proto::ChangeMode mode);
    void ApplyChange(bool close);
    void ShowPicker(Proto::TemplateKind kind);
    void PickerOkClick(Proto::TemplateKind kind);
    void Butt_UlozitClick();
    void NazevOkClick();

    QRadioButton* RB_Hex;
    QRadioButton* RB_Asc;
    QLineEdit* TextToChngHex;
    QLineEdit* TextToChngAsc;
    QToolButton* Butt_HexSablony;
    QToolButton* Butt_AscSablony;
    QLabel* VybranaSablona_Hex;
    QLabel* VybranaSablona_Asc;
    QPushButton* Butt_ZmenitAZavrit;
    QPushButton* Butt_Zmenit;
    QPushButton* Butt_Storno;
    QPushButton* Butt_Ulozit;

    // The template pickers, HEX first.
    std::array<QWidget*, 2> PickerWin{}; // TextToChngHexWin, TextToChngAscWin
    std::array<QTreeWidget*, 2> PickerList{};
    std::array<QPushButton*, 2> PickerOk{};

    QWidget* NazevNovePolozky_Win;
    QComboBox* NazevNovePolozky;

protected:
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    void createPicker(Proto::TemplateKind kind);
    void createNamingWindow();

    void syncEditor();
    // Reads the field's templates of the kind from its file and lists them.
    void fillPicker(Proto::TemplateKind kind);
    QLineEdit* modeEdit() const;

    ProtocolBook& m_book;
    Proto::ChangeEditor m_editor;
    std::array<QList<Proto::FrameTemplate>, 2> m_templates;
    int m_page = 0;
    int m_field = 0;
    bool m_settingUp = false;
};
