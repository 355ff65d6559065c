/*
 * Sends the paste key, the middle button and the menu's paste command through pasteHex, which
 * cleans the text with PastedHexText and inserts it. Other keys and buttons go on to QLineEdit
 * unchanged.
 */
#include "port/widgets/HexLineEdit.h"

#include "port/core/SendComposer.h"

// Qt
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>

void HexLineEdit::pasteHex(bool selection)
{
    // insert() changes the text even of a read-only edit, so this has to be checked here.
    if (isReadOnly())
        return;
    const QClipboard* clipboard = QGuiApplication::clipboard();
    insert(
        PastedHexText(clipboard->text(selection ? QClipboard::Selection : QClipboard::Clipboard)));
}

void HexLineEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Paste)) {
        pasteHex();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void HexLineEdit::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        // insert() works at the cursor, so the cursor first moves to the click.
        setCursorPosition(cursorPositionAt(event->position().toPoint()));
        pasteHex(true);
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

QMenu* HexLineEdit::createContextMenu()
{
    QMenu* menu = createStandardContextMenu();
    // The standard paste command is known by its shortcut, written after a tab in its text.
    const QString pasteKeys =
        u'\t' + QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
    for (QAction* action : menu->actions()) {
        if (!action->text().endsWith(pasteKeys))
            continue;
        // Without this the standard slot would run as well and paste the raw text a second time.
        // If no action matches, the menu is returned unchanged.
        disconnect(action, &QAction::triggered, nullptr, nullptr);
        connect(action, &QAction::triggered, this, [this] { pasteHex(); });
        break;
    }
    return menu;
}

void HexLineEdit::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createContextMenu();
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
