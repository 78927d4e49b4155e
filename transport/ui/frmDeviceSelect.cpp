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
#include "transport/RemoteDevices.h"

namespace ohmwise::transport {

namespace {

constexpr const char* kRemoteKey = "RemoteMeters";
constexpr const char* kRemoteCaption = "Remote meters";

}  // namespace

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

void TFormDeviceSelect::AddRemoteKind(const QString& caption) {
    const QSignalBlocker block(cbbModel);
    if (cbbModel->count() <= ChoiceIndex(TDeviceModel::DMRemote)) cbbModel->addItem(caption);
}

void TFormDeviceSelect::cbbModelChange() {
    const TDeviceModel model = ChoiceModel(cbbModel->currentIndex());
    cbbDevs->clear();
    for (const THIDDeviceInfo& info : FDeviceSelector->GetDevices(model)) {
        // The path is what is chosen, whatever the item shows; a remote
        // meter's is no name for a person.
        const QString path = QString::fromStdString(info.DevicePath);
        if (IsRemote(info)) {
            // A topic comes from the network: its hint is text, never markup.
            const QString name = QString::fromStdString(RemoteMeterName(RemoteMeterOf(info)));
            cbbDevs->addItem(name, path);
            cbbDevs->setItemData(cbbDevs->count() - 1, "<p>" + name.toHtmlEscaped() + "</p>",
                                 Qt::ToolTipRole);
        } else {
            cbbDevs->addItem(CableInUse(info) ? path + inUseMark_ : path, path);
            cbbDevs->setItemData(cbbDevs->count() - 1, path, Qt::ToolTipRole);
        }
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
        if (choice.Remote) {
            const QString caption = translate ? translate(kRemoteKey) : QString();
            dialog.AddRemoteKind(caption.isEmpty() ? QString(kRemoteCaption) : caption);
        }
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
