#include "transport/ui/frmDeviceSelect.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/dialogs/Dialogs.h"
#include "transport/DeviceLock.h"

namespace ohmwise::transport {

TFormDeviceSelect::TFormDeviceSelect(QWidget* AOwner, TDeviceSelector* Selector,
                                     TTranslate translate)
    : QDialog(AOwner), FDeviceSelector(Selector) {
    inUseMark_ = translate ? translate("CableInUseMark") : QString();
    if (inUseMark_.isEmpty()) inUseMark_ = " (in use)";
    setObjectName("FormDeviceSelect");
    setWindowTitle("Device List");
    resize(437, 134);

    auto* upper = new QFrame(this);
    auto* grid = new QGridLayout(upper);
    auto* icLabel = new QLabel("IC:", upper);
    cbbModel = new QComboBox(upper);
    cbbModel->setObjectName("cbbModel");
    cbbModel->addItems({"Brisk", "CP2110"});
    cbbModel->setCurrentIndex(0);
    cbbModel->setAccessibleName("Bridge chip");
    icLabel->setBuddy(cbbModel);
    auto* devLabel = new QLabel("Devies:", upper);
    cbbDevs = new QComboBox(upper);
    cbbDevs->setObjectName("cbbDevs");
    cbbDevs->setAccessibleName("Cable");
    cbbDevs->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    devLabel->setBuddy(cbbDevs);
    grid->addWidget(icLabel, 0, 0);
    grid->addWidget(cbbModel, 0, 1);
    grid->addWidget(devLabel, 1, 0);
    grid->addWidget(cbbDevs, 1, 1);
    grid->setColumnStretch(1, 1);

    auto* bottom = new QFrame(this);
    bottom->setFixedHeight(49);
    auto* buttons = new QHBoxLayout(bottom);
    buttons->addStretch();
    btnOK = new QPushButton("OK", bottom);
    btnOK->setObjectName("btnOK");
    btnOK->setDefault(true);
    btnCancel = new QPushButton("Cancel", bottom);
    btnCancel->setObjectName("btnCancel");
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(upper, 1);
    column->addWidget(bottom);

    connect(cbbModel, &QComboBox::currentIndexChanged, this, [this] { cbbModelChange(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormDeviceSelect::cbbModelChange() {
    const auto model = static_cast<TDeviceModel>(cbbModel->currentIndex());
    cbbDevs->clear();
    for (const THIDDeviceInfo& info : FDeviceSelector->GetDevices(model)) {
        const QString path = QString::fromStdString(info.DevicePath);
        // The path is what is chosen, whatever the item shows.
        cbbDevs->addItem(CableInUse(info) ? path + inUseMark_ : path, path);
        cbbDevs->setItemData(cbbDevs->count() - 1, path, Qt::ToolTipRole);
    }
    cbbDevs->setCurrentIndex(0);
}

void TFormDeviceSelect::btnOKClick() {
    FDevicePath = cbbDevs->currentData().toString().toStdString();
    accept();
}

TSelectDialogRunner MakeSelectDialogRunner(QWidget* parent, TTranslate translate) {
    return [parent, translate](TDeviceSelector& selector,
                               const TDeviceChoice& choice) -> std::optional<std::string> {
        TFormDeviceSelect dialog(parent, &selector, translate);
        {
            // Setting the model must not list twice; the list is filled once below.
            const QSignalBlocker block(dialog.cbbModel);
            dialog.cbbModel->setCurrentIndex(choice.ModelIndex);
        }
        dialog.cbbModel->setEnabled(choice.ModelEnabled);
        dialog.cbbModelChange();
        if (platform::dialogs::AppDialogs().RunModal(dialog) != QDialog::Accepted)
            return std::nullopt;
        return dialog.DevicePath();
    };
}

}  // namespace ohmwise::transport
