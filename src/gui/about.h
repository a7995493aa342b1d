// The About box "About Trivalon": product and version, the banner and the product picture,
// the notice, the contact and the web button.
#pragma once

#include <QDialog>
#include <QPixmap>

class QPushButton;

extern const char* const kTrivalonWebAddress;
extern const char* const kTrivalonNotice;
extern const char* const kTrivalonContact;

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* owner);
    QPushButton* webButton() const { return web_; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QPixmap picture_;
    QPushButton* web_;
};
