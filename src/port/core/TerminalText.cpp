/*
 * Keeps terminal text as one string with a list of style runs sorted by position, and cuts it at
 * the front to a number of lines. append() goes through setStyle(), which stores a run only where
 * the style really changes.
 */
#include "port/core/TerminalText.h"

// std
#include <algorithm>

TerminalStyle TerminalText::styleAt(qsizetype position) const
{
    const auto after = std::upper_bound(runs.cbegin(), runs.cend(), position,
                                        [](qsizetype at, const Run& run) { return at < run.from; });
    return after == runs.cbegin() ? TerminalStyle{} : (after - 1)->style;
}

void TerminalText::setStyle(qsizetype position, const TerminalStyle& style)
{
    // Dropping the runs from position on keeps the list sorted, which the binary search in
    // styleAt() needs.
    while (!runs.isEmpty() && runs.back().from >= position)
        runs.removeLast();
    if (styleAt(position) != style)
        runs.append({position, style});
}

void TerminalText::append(const TerminalText& more)
{
    const qsizetype base = text.size();
    // Without this, unstyled text would continue in the last style before it.
    setStyle(base, more.styleAt(0));
    for (const Run& run : more.runs) {
        if (run.from > 0)
            setStyle(base + run.from, run.style);
    }
    text += more.text;
}

void TerminalText::clear()
{
    text.clear();
    runs.clear();
}

namespace Terminal {

void KeepLastLines(TerminalText& text, qsizetype& breaks, int lines)
{
    if (breaks < lines)
        return;
    // Cut after the break that leaves `lines` lines.
    qsizetype cut = -1;
    // With 5 breaks and 3 lines this finds the third break; the two after it and the one put in
    // front make 3.
    for (qsizetype n = breaks - lines + 1; n > 0; --n)
        cut = text.text.indexOf(u'\n', cut + 1);
    // The cut text becomes one line break, in the style of what follows it.
    const qsizetype kept = cut + 1;
    QList<TerminalText::Run> runs;
    if (const TerminalStyle first = text.styleAt(kept); first != TerminalStyle{})
        runs.append({0, first});
    for (const TerminalText::Run& run : std::as_const(text.runs)) {
        // A run exactly at kept is already covered by first.
        if (run.from > kept)
            runs.append({run.from - kept + 1, run.style});
    }
    text.runs = std::move(runs);
    text.text.replace(0, kept, QChar(u'\n'));
    breaks = lines;
}

} // namespace Terminal
