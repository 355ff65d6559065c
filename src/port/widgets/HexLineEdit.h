#pragma once

// Qt
#include <QLineEdit>

class QMenu;

// The edit of the HEX box: text pasted into it (Ctrl+V, the middle button, the context menu)
// loses the separators copied from data sheets and logs (PastedHexText); typed text is left
// as typed.
class HexLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

    // Inserts the clipboard's text (or the selection's), cleaned, at the cursor.
    void pasteHex(bool selection = false);
    // The standard context menu with its paste command pasting cleaned text.
    [[nodiscard]] QMenu* createContextMenu();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};
