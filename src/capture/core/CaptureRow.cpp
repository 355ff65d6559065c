/*
 * Packs comma-joined row text into the fixed-size record and splits it into columns again.
 */
#include "capture/core/CaptureRow.h"

// std
#include <cstring>

void CaptureRecord::setRowText(const QByteArray& rowText)
{
    const int n = qMin<int>(int(rowText.size()), kRowTextMax);
    std::memcpy(text.data(), rowText.constData(), size_t(n));
    // A shorter text must not leave the previous one's tail in the record.
    if (n < kRowTextMax)
        std::memset(text.data() + n, 0, size_t(kRowTextMax - n));
    length = std::uint8_t(n);
}

QStringList CaptureRecord::fields() const
{
    QStringList out = QString::fromLatin1(rowText()).split(u',');
    if (out.size() != kViewColumns)
        out.clear();
    return out;
}
