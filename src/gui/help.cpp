// Help window.
#include "gui/help.h"

#include <QFile>
#include <QUrl>

// Shows one HTML page in a text browser: a qrc page is looked up as a resource path, any other as
// a local file, and loaded_ stays false when it is absent or has no text.
HelpWindow::HelpWindow(QWidget* parent, const QString& page) : QTextBrowser(parent) {
    setObjectName(QStringLiteral("help"));
    setWindowTitle(QStringLiteral("Trivalon Help"));
    setOpenExternalLinks(true);
    resize(720, 640);
    const QUrl url(page);
    const QString path =
        url.scheme() == QLatin1String("qrc") ? QLatin1Char(':') + url.path() : url.toLocalFile();
    if (!QFile::exists(path)) {
        return;
    }
    setSource(url);
    loaded_ = !toPlainText().isEmpty();
}
