#pragma once

// Qt
#include <QFont>

// The fixed-pitch font of the program's byte and text views (capture grids, terminal, log).
// The family is a preference: the style hint and the fixed-pitch request make the font
// matcher pick a fixed-pitch font of the machine when the family is missing, instead of the
// platform's "monospace" alias, which may name a proportional font. pointSize -1 keeps the
// application's size.
[[nodiscard]] QFont FixedPitchFont(int pointSize = -1);
