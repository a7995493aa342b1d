// The help window for "Help Topics": the program's HTML help page.
#pragma once

#include <QTextBrowser>

class HelpWindow : public QTextBrowser {
    Q_OBJECT
public:
    // Loads page (the built-in help page by default).
    explicit HelpWindow(QWidget* parent,
                        const QString& page = QStringLiteral("qrc:/trivalon/help/trivalon.html"));
    // False when the page could not be read.
    bool loaded() const { return loaded_; }

private:
    bool loaded_ = false;
};
