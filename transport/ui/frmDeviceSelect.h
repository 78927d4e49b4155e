#pragma once
// The cable choice: chip model and device path, OK or Cancel.

#include <QDialog>
#include <string>

#include "transport/uDeviceSelector.h"

class QComboBox;
class QPushButton;

namespace ohmwise::transport {

class TFormDeviceSelect : public QDialog {
    Q_OBJECT
public:
    TFormDeviceSelect(QWidget* AOwner, TDeviceSelector* Selector);

    const std::string& DevicePath() const { return FDevicePath; }

    // Lists the paths of the chosen chip's cables, asked afresh each time.
    void cbbModelChange();
    void btnOKClick();

    QComboBox* cbbModel = nullptr;
    QComboBox* cbbDevs = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    std::string FDevicePath;
    TDeviceSelector* FDeviceSelector;
};

// Runs the dialog through the application's dialog interface; the
// selector's SelectDevice calls it when there is a choice to make.
TSelectDialogRunner MakeSelectDialogRunner(QWidget* parent);

}  // namespace ohmwise::transport
