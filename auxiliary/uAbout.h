#pragma once
// The about box: the program picture, the product line, the version and the
// maker. Not translated.

#include <QDialog>

class QLabel;

namespace ohmwise::auxiliary {

class TAboutFrm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutFrm(QWidget* parent = nullptr);

    QLabel* lblVersion = nullptr;
};

}  // namespace ohmwise::auxiliary
