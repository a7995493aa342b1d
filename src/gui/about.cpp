// About box.
#include "gui/about.h"

#include "core/product.h"
#include "gui/dialog_units.h"
#include "gui/start_web.h"

#include <algorithm>

#include <QLabel>
#include <QPainter>
#include <QPushButton>

const char* const kTrivalonWebAddress = PRODUCT_WEB_ADDRESS;
const char* const kTrivalonNotice = PRODUCT_NOTICE;
const char* const kTrivalonContact = PRODUCT_CONTACT;

namespace {
QLabel* static_text(QWidget* parent, const QString& text, const QRect& r) {
    auto* l = new QLabel(text, parent);
    l->setGeometry(r.adjusted(0, 0, 0, 4)); // room for descenders of today's fonts
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}
} // namespace

AboutDialog::AboutDialog(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("about2002"));
    setWindowTitle(QStringLiteral("About Trivalon"));
    setModal(true);
    // A fixed-size dialog: no maximise button, no resizing.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    DialogUnits du(font());
    setFixedSize(du.size(279, 188));

    auto* banner = new QLabel(this);
    banner->setObjectName(QStringLiteral("picture2001"));
    const QPixmap side(QStringLiteral(":/trivalon/banner.png"));
    banner->setPixmap(side);
    banner->setGeometry(0, 0, side.width(), height());
    banner->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    picture_ = QPixmap(QStringLiteral(":/trivalon/about.png"));

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("button1"));
    ok->setGeometry(du.rect(78, 165, 50, 14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    web_ = new QPushButton(QString::fromUtf8(kTrivalonWebAddress), this);
    web_->setObjectName(QStringLiteral("button2003"));
    // The whole address shows: the button grows to its text, leftwards when the dialog's edge
    // is near.
    QRect web = du.rect(147, 165, 109, 15);
    web.setWidth(std::max(web.width(), web_->sizeHint().width()));
    const int right = width() - du.x(4);
    if (web.right() > right) {
        web.moveRight(right);
    }
    web_->setGeometry(web);
    connect(web_, &QPushButton::clicked, this, [] { start_web(kTrivalonWebAddress); });

    static_text(this, QStringLiteral("Trivalon V1.3.2"), du.rect(136, 135, 65, 8));
    QLabel* notice =
        static_text(this, QString::fromUtf8(kTrivalonNotice), du.rect(111, 143, 114, 8));
    notice->setFixedWidth(du.x(279) - du.x(111));
    static_text(this, QString::fromUtf8(kTrivalonContact), du.rect(138, 151, 58, 8))
        ->setFixedWidth(du.x(279) - du.x(138));
}

void AboutDialog::paintEvent(QPaintEvent* e) {
    QDialog::paintEvent(e);
    QPainter p(this);
    p.drawPixmap(180, 10, picture_);
}
