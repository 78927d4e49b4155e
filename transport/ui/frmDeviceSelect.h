#pragma once
// The cable choice: chip model and device path, OK or Cancel.

#include <QDialog>
#include <QString>
#include <functional>
#include <string>

#include "transport/uDeviceSelector.h"

class QComboBox;
class QPushButton;

namespace ohmwise::transport {

// A text of the language file's section "Text" by key; empty when missing.
using TTranslate = std::function<QString(const QString& key)>;

class TFormDeviceSelect : public QDialog {
    Q_OBJECT
public:
    TFormDeviceSelect(QWidget* AOwner, TDeviceSelector* Selector, TTranslate translate = {});

    const std::string& DevicePath() const { return FDevicePath; }

    // Lists the paths of the chosen chip's cables, asked afresh each time;
    // a cable that another program holds is marked ("CableInUseMark").
    void cbbModelChange();
    void btnOKClick();

    QComboBox* cbbModel = nullptr;
    QComboBox* cbbDevs = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    std::string FDevicePath;
    TDeviceSelector* FDeviceSelector;
    QString inUseMark_;
};

// Runs the dialog through the application's dialog interface; the
// selector's SelectDevice calls it when there is a choice to make.
TSelectDialogRunner MakeSelectDialogRunner(QWidget* parent, TTranslate translate = {});

}  // namespace ohmwise::transport
