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

// A text of the language file's section "Text" by key; empty when missing.
using TTranslate = std::function<QString(const QString& key)>;

class TFormDeviceSelect : public QDialog {
    Q_OBJECT
public:
    TFormDeviceSelect(QWidget* AOwner, TDeviceSelector* Selector, TTranslate translate = {});

    const std::string& DevicePath() const { return FDevicePath; }

    // Offers the remote meters as a third kind, under `caption`.
    void AddRemoteKind(const QString& caption);

    // Lists the chosen kind's devices, asked afresh each time: a cable by its
    // path, marked when another program holds it ("CableInUseMark"), a
    // remote meter by its topic and serial.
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
// selector's SelectDevice calls it when there is a choice to make. The
// remote meters' caption is the text "RemoteMeters".
TSelectDialogRunner MakeSelectDialogRunner(QWidget* parent, TTranslate translate = {});

}  // namespace ohmwise::transport
