// Fonts named by their character cell height in pixels (ascent plus descent), as the panels'
// layouts expect; the largest Arial (or its metric-compatible substitute) that fits the cell.
#pragma once

#include <QFont>
#include <QFontMetrics>

inline QFont arial_cell(int cell_height, bool bold = false, bool italic = false) {
    QFont f(QStringLiteral("Arial"));
    f.setStyleHint(QFont::SansSerif, QFont::PreferQuality);
    f.setBold(bold);
    f.setItalic(italic);
    for (int px = cell_height; px > 4; --px) {
        f.setPixelSize(px);
        if (QFontMetrics(f).height() <= cell_height) {
            break;
        }
    }
    return f;
}
