/*
 * Builds a font from a preferred family plus fixed-pitch fallback hints.
 */
#include "base/widgets/FixedPitchFont.h"

QFont FixedPitchFont(int pointSize)
{
    QFont font(QStringLiteral("DejaVu Sans Mono"), pointSize);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    return font;
}
