// Draws the program's pictures: the icon, the About box's side banner and its product picture,
// and the Alarm Builder's ON and OFF bells.
// Run once (target trivalon_pictures) to refresh the PNG files committed beside it.
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>

namespace {

const QColor kLinkColours[] = {QColor(255, 80, 80),  QColor(80, 220, 120),  QColor(90, 160, 255),
                               QColor(255, 210, 60), QColor(220, 110, 255), QColor(60, 230, 230)};

// A ring of stations with conversations between them, centred in r.
void draw_map(QPainter& p, const QRectF& r, int nodes, double node_scale, bool labels) {
    const QPointF c = r.center();
    const double radius = std::min(r.width(), r.height()) * 0.36;
    std::vector<QPointF> at;
    for (int i = 0; i < nodes; ++i) {
        const double a = 2 * M_PI * i / nodes - M_PI / 2;
        at.emplace_back(c.x() + radius * std::cos(a), c.y() + radius * std::sin(a));
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(70, 70, 90), std::max(1.0, radius / 40)));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, radius, radius);
    const int pairs[][3] = {{0, 5, 6}, {1, 7, 3}, {2, 9, 2},  {3, 0, 1}, {4, 10, 4},
                            {6, 1, 2}, {8, 2, 3}, {11, 5, 1}, {9, 4, 2}, {7, 11, 5}};
    int k = 0;
    for (const auto& pr : pairs) {
        const int a = pr[0] % nodes;
        const int b = pr[1] % nodes;
        if (a == b) {
            continue;
        }
        QPen pen(kLinkColours[k++ % 6], pr[2] * radius / 40.0);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.drawLine(at[a], at[b]);
    }
    for (int i = 0; i < nodes; ++i) {
        const double s = radius * node_scale * (0.5 + 0.5 * std::fabs(std::sin(i * 1.7)));
        QRadialGradient g(at[i] - QPointF(s / 3, s / 3), s * 1.4);
        g.setColorAt(0, QColor(255, 255, 255));
        g.setColorAt(1, QColor(120, 200, 255));
        p.setPen(QPen(QColor(20, 40, 80), 1));
        p.setBrush(g);
        p.drawEllipse(at[i], s, s);
        if (labels) {
            QFont f(QStringLiteral("DejaVu Sans"));
            f.setPixelSize(7);
            p.setFont(f);
            p.setPen(QColor(200, 200, 210));
            char text[16];
            std::snprintf(text, sizeof text, "host%d", i + 1);
            const QPointF out = at[i] + (at[i] - c) * 0.22;
            p.drawText(QRectF(out.x() - 20, out.y() - 5, 40, 10), Qt::AlignCenter, text);
        }
    }
}

QImage icon(int size) {
    QImage img(size, size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient bg(QPointF(size * 0.4, size * 0.35), size * 0.7);
    bg.setColorAt(0, QColor(30, 50, 110));
    bg.setColorAt(1, QColor(5, 10, 30));
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(QRectF(1, 1, size - 2, size - 2), size * 0.18, size * 0.18);
    draw_map(p, QRectF(0, 0, size, size), 6, 0.28, false);
    return img;
}

QImage banner() {
    QImage img(59, 266, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, 266);
    g.setColorAt(0, QColor(10, 20, 60));
    g.setColorAt(0.6, QColor(20, 70, 140));
    g.setColorAt(1, QColor(30, 150, 170));
    p.fillRect(img.rect(), g);
    p.setRenderHint(QPainter::Antialiasing);
    // Thin network lines across the banner.
    for (int i = 0; i < 7; ++i) {
        p.setPen(QPen(QColor(255, 255, 255, 40 + i * 8), 1));
        p.drawLine(QPointF(0, 30 + i * 34), QPointF(59, 12 + i * 38));
    }
    p.save();
    p.translate(40, 252);
    p.rotate(-90);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(28);
    f.setBold(true);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    p.setFont(f);
    p.setPen(QColor(235, 245, 255));
    p.drawText(0, 0, QStringLiteral("TRIVALON"));
    p.restore();
    draw_map(p, QRectF(4, 2, 51, 51), 6, 0.25, false);
    return img;
}

QImage about() {
    QImage img(142, 150, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    draw_map(p, QRectF(0, 0, 142, 130), 12, 0.13, true);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(13);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(120, 200, 255));
    p.drawText(QRectF(0, 128, 142, 20), Qt::AlignCenter, QStringLiteral("Trivalon"));
    return img;
}

// The Alarm Builder's 16 x 16 list icon: a gold bell (the alarm is ON), or the same bell greyed
// and crossed out in red (OFF).
QImage bell(bool crossed) {
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath body;
    body.moveTo(8, 1.5);
    body.cubicTo(11.5, 1.5, 12, 5, 12, 8);
    body.cubicTo(12, 10, 13, 11, 14.5, 12);
    body.lineTo(1.5, 12);
    body.cubicTo(3, 11, 4, 10, 4, 8);
    body.cubicTo(4, 5, 4.5, 1.5, 8, 1.5);
    body.closeSubpath();
    QLinearGradient fill(3, 0, 13, 0);
    fill.setColorAt(0, crossed ? QColor(235, 235, 235) : QColor(255, 240, 150));
    fill.setColorAt(1, crossed ? QColor(140, 140, 140) : QColor(200, 140, 10));
    p.setPen(QPen(crossed ? QColor(90, 90, 90) : QColor(120, 70, 0), 1));
    p.setBrush(fill);
    p.drawPath(body);
    p.setBrush(crossed ? QColor(110, 110, 110) : QColor(150, 90, 0));
    p.drawEllipse(QPointF(8, 13.5), 1.6, 1.6);
    if (crossed) {
        QPen red(QColor(220, 0, 0), 2);
        red.setCapStyle(Qt::RoundCap);
        p.setPen(red);
        p.drawLine(QPointF(2, 2), QPointF(14, 14));
    }
    return img;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    bool ok = icon(64).save(dir + QStringLiteral("/icon.png"));
    ok = icon(32).save(dir + QStringLiteral("/icon32.png")) && ok;
    ok = banner().save(dir + QStringLiteral("/banner.png")) && ok;
    ok = about().save(dir + QStringLiteral("/about.png")) && ok;
    ok = bell(false).save(dir + QStringLiteral("/bell_on.png")) && ok;
    ok = bell(true).save(dir + QStringLiteral("/bell_off.png")) && ok;
    if (!ok) {
        std::fprintf(stderr, "trivalon_pictures: cannot write the pictures into %s\n",
                     qPrintable(dir));
        return 1;
    }
    return 0;
}
