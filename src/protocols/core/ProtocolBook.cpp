/*
 * Keeps the fields and bindings of the protocol pages and rebuilds frames along a chain of bound
 * pages. Zmena builds one page, puts the frame into the data field of its target and calls itself
 * for that target. The recursion ends because setTarget refuses a binding that would close a loop.
 */
#include "protocols/core/ProtocolBook.h"

#include "protocols/core/ProtocolFile.h"

using namespace Proto;

ProtocolBook::ProtocolBook(QObject* parent) : QObject(parent)
{
    for (int p = 0; p < PageCount; ++p)
        m_pages.at(size_t(p)).fields = Page(p).fields;
}

const QList<FrameField>& ProtocolBook::fields(int page) const
{
    return m_pages.at(size_t(page)).fields;
}

void ProtocolBook::setField(int page, int field, const QString& hex, const QString& templateTag)
{
    // The ASCII column, lengths and checksum keep their old state until Zmena runs for the page.
    FrameField& f = m_pages.at(size_t(page)).fields[field];
    f.hex = hex;
    f.templateTag = templateTag;
    Q_EMIT fieldsChanged(page);
}

bool ProtocolBook::targetAllowed(int page, int target) const
{
    // The chain starts with the target itself, so this also refuses a page as its own target. With
    // 1 bound to 2, chain(1) is 1, 2, and page 2 cannot be bound to 1.
    return target == NoTarget ||
           (target >= 0 && target < PageCount && !chain(target).contains(page));
}

bool ProtocolBook::setTarget(int page, int target)
{
    if (!targetAllowed(page, target))
        return false;
    m_pages.at(size_t(page)).target = target;
    Q_EMIT targetChanged(page);
    return true;
}

QList<int> ProtocolBook::chain(int page) const
{
    QList<int> out{page};
    // Bindings never form a cycle; the bound keeps a broken state from looping.
    for (int next = target(page); next != NoTarget && out.size() <= PageCount; next = target(next))
        out.append(next);
    return out;
}

QStringList ProtocolBook::bindingTree() const
{
    QStringList lines;
    for (int p = 0; p < PageCount; ++p) {
        const QList<int> pages = chain(p);
        for (qsizetype depth = 0; depth < pages.size(); ++depth)
            lines.append(QString(depth, u'\t') + Page(pages[depth]).caption);
    }
    return lines;
}

void ProtocolBook::Zmena(int page)
{
    PageState& state = m_pages.at(size_t(page));
    if (!state.loaded) {
        LoadFieldContents(Page(page), state.fields);
        state.target = NoTarget;
        state.loaded = true;
        Q_EMIT targetChanged(page);
    }
    m_result = BuildFrame(page, state.fields);
    Q_EMIT fieldsChanged(page);
    Q_EMIT resultChanged();

    if (state.target != NoTarget) {
        FrameField& data =
            m_pages.at(size_t(state.target)).fields[Page(state.target).dataFieldIndex];
        data.hex = m_result.hex;
        data.ascii = m_result.ascii;
        // The nested build overwrites m_result, so the copy into the target's field has to come
        // first.
        Zmena(state.target);
    }
    Q_EMIT built(page);
}

void ProtocolBook::AdvanceCounter(int page)
{
    const ProtocolPage& info = Page(page);
    if (!info.hasAutoInc() || !autoInc(page))
        return;
    // An unreadable counter throws here, before the field has changed.
    const QString next = NextCounterText(fields(page).at(info.counterField).hex);
    m_pages.at(size_t(page)).fields[info.counterField].hex = next;
    // Rebuilt before storing, so the window and the next send agree also when storing fails.
    Zmena(page);
    SaveFieldContent(info, info.counterField, next);
}

void ProtocolBook::advanceChain(int page)
{
    // Each step also rebuilds the pages further down, so an outer page is built again when its own
    // counter moves.
    for (const int p : chain(page))
        AdvanceCounter(p);
}
