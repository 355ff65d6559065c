#pragma once

// Qt
#include <QList>
#include <QString>

namespace Proto {

// The pages of the protocol window, in tab order.
enum PageIndex : int
{
    TremoKorva,
    TremoServisni,
    Conel,
    Tremo2,
    Tremo3,
    KVT01,
    ModBus,
    Satel,
    PageCount
};

// One row of a field list. The HEX content is the field's value; the ASCII content is derived
// from it at every build. The template tag ("Hex: <name>" / "Asc: <name>") names the template
// the content was last set from and is never stored.
struct FrameField
{
    QString description;
    QString hex;
    QString ascii;
    QString templateTag;
};

// A device protocol as built into the program.
struct ProtocolPage
{
    int index;
    QString name;             // stem of the page's component names and of its file
    QString caption;          // shown on the tab
    QList<FrameField> fields; // built-in contents
    QList<int> editable;
    int dataFieldIndex;    // receives the result of a bound protocol
    int counterField = -1; // advanced by Auto Inc; -1 on pages without the box

    [[nodiscard]] bool isEditable(int field) const { return editable.contains(field); }
    [[nodiscard]] bool hasAutoInc() const { return counterField >= 0; }
};

[[nodiscard]] const ProtocolPage& Page(int index);

} // namespace Proto
