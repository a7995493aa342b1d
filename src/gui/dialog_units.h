// Dialog units of a dialog font: x × average character width / 4, y × character height / 8.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QRect>
#include <QSize>

struct DialogUnits {
    explicit DialogUnits(const QFont& font) {
        QFontMetrics fm(font);
        avg = fm.averageCharWidth();
        height = fm.height();
    }
    int x(int units) const { return units * avg / 4; }
    int y(int units) const { return units * height / 8; }
    QSize size(int w, int h) const { return {x(w), y(h)}; }
    QRect rect(int left, int top, int w, int h) const { return {x(left), y(top), x(w), y(h)}; }
    int avg;
    int height;
};
