#pragma once
// The cable choice: chip model (or the meters other machines publish) and
// device, OK or Cancel.

#include <QDialog>
#include <QString>
#include <functional>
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

    // Offers the remote meters as a third kind, under `caption`.
    void AddRemoteKind(const QString& caption);

    // Lists the chosen kind's devices, asked afresh each time: a cable by its
    // path, a remote meter by its topic and serial.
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

// Section "Text" of the language file; empty for a missing key.
using TDialogTexts = std::function<QString(const QString& key)>;

// Runs the dialog through the application's dialog interface; the
// selector's SelectDevice calls it when there is a choice to make. The
// remote meters' caption is the text "RemoteMeters".
TSelectDialogRunner MakeSelectDialogRunner(QWidget* parent, TDialogTexts texts = {});

}  // namespace ohmwise::transport
