/*
 * Builds the parameter dialog in code and corrects its interval and duration fields as they
 * change. The dialog keeps no settings of its own: its opener fills the widgets, runs it and reads
 * them back once it is accepted. Edits to those two fields pass a key filter and then a change
 * handler, which swaps a value outside the limits for a default. The constructor lays out the
 * basic groups first and calls BuildLimits last, which inserts one more group into the finished
 * column and enlarges the fixed size.
 */
#include "control/ui/uSetParameter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <utility>

#include "control/NumberText.h"
#include "control/ParameterFrames.h"
#include "control/ui/KeyFilter.h"

namespace ohmwise::control::ui {
namespace {

constexpr int kClientWidth = 385;
// The height without the limits group; BuildLimits adds what that group needs.
constexpr int kClientHeight = 337;
constexpr int kEditWidth = 90;

// Digits and Backspace; Escape and Return stay the dialog's keys.
const QString kDigits = QStringLiteral("0123456789") + kBackspace + kEscape + kReturn;

// The parent owns the label, as Qt does for child widgets, so the pointers kept by the dialog need
// no delete.
QLabel* Label(const QString& name, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

QPushButton* DialogButton(const QString& name, const QString& text, QStyle::StandardPixmap icon,
                          QWidget* parent) {
    auto* button = new QPushButton(parent->style()->standardIcon(icon), text, parent);
    button->setObjectName(name);
    return button;
}

// Replaces a text outside min..max (not a number counts as 0) by `fallback`.
void KeepWithin(QLineEdit* editor, int32_t min, int32_t max, const char* fallback) {
    const int32_t value = IntegerOrZero(editor->text().toStdString());
    // setText emits textChanged and so enters the same handler again; that second pass ends
    // because the fallback is in range, which each fallback must be. With limits of 1 and 240,
    // typing 250 passes at 2 and 25 and is replaced at the last digit. An emptied field counts as
    // 0 and, with a minimum of 1, is refilled at once.
    if (value < min || value > max) editor->setText(QString::fromLatin1(fallback));
}

}  // namespace

DialogEdit::DialogEdit(const QString& name, const QString& text, const QString& hint,
                       QWidget* parent)
    : QWidget(parent), editor_(new QLineEdit(text, this)) {
    // The name belongs to this wrapper, not to the line edit inside, so a search by name has to go
    // on through Editor().
    setObjectName(name);
    setToolTip(hint);
    editor_->setAccessibleName(hint);
    editor_->setFixedWidth(kEditWidth);
    // Focus given to the wrapper lands in the line edit.
    setFocusProxy(editor_);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(editor_);
}

TSetSetParameterFrm::TSetSetParameterFrm(std::function<void()> syncDateTime, QWidget* parent)
    : QDialog(parent), syncDateTime_(std::move(syncDateTime)) {
    setObjectName("SetSetParameterFrm");
    setWindowTitle("Setting Parameter...");
    setFixedSize(kClientWidth, kClientHeight);

    grp2 = new QGroupBox("Option", this);
    grp2->setObjectName("grp2");
    chk1 = new QCheckBox("Skip Repeat Reading", grp2);
    chk1->setObjectName("chk1");
    auto* options = new QVBoxLayout(grp2);
    options->addWidget(chk1);
    options->addLayout(LanguageRow(grp2));

    grp1 = new QGroupBox("Auto Save Data Setting of Device", this);
    grp1->setObjectName("grp1");
    lbl1 = Label("lbl1", "Interval Second", grp1);
    edtInterVal = new DialogEdit("edtInterVal", "10", "1 to 240 second between", grp1);
    lbl3 = Label("lbl3", "1 to 240 second", grp1);
    lbl2 = Label("lbl2", "Duration Minute", grp1);
    edtDuration = new DialogEdit("edtDuration", "5", "1 to 4000 minute between", grp1);
    lbl4 = Label("lbl4", "1 to 40000 Minute", grp1);
    lbl1->setBuddy(edtInterVal->Editor());
    lbl2->setBuddy(edtDuration->Editor());
    auto* fields = new QGridLayout(grp1);
    fields->setVerticalSpacing(18);
    fields->addWidget(lbl1, 0, 0);
    fields->addWidget(edtInterVal, 0, 1);
    fields->addWidget(lbl3, 0, 2);
    fields->addWidget(lbl2, 1, 0);
    fields->addWidget(edtDuration, 1, 1);
    fields->addWidget(lbl4, 1, 2);
    fields->setColumnStretch(2, 1);

    SpeedButton1 = new QPushButton("Synchronization DateTime", this);
    SpeedButton1->setObjectName("SpeedButton1");
    SpeedButton1->setFlat(true);
    // Qt makes push buttons in a dialog auto-default, so with the focus here Return would set the
    // clock. Switched off, Return stays with OK.
    SpeedButton1->setAutoDefault(false);
    SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));

    btn3 = DialogButton("btn3", "OK", QStyle::SP_DialogOkButton, this);
    btn1 = DialogButton("btn1", "Cancel", QStyle::SP_DialogCancelButton, this);
    btn3->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btn3);
    buttons->addWidget(btn1);

    auto* column = new QVBoxLayout(this);
    column->addWidget(grp2);
    column->addWidget(grp1);
    column->addWidget(SpeedButton1, 0, Qt::AlignLeft);
    column->addStretch(1);
    column->addLayout(buttons);

    KeyFilter::Install(edtInterVal->Editor(), kDigits);
    KeyFilter::Install(edtDuration->Editor(), kDigits);
    // Connected after the initial texts are in place, so those do not run the handlers; texts set
    // later by the opener do.
    connect(edtInterVal->Editor(), &QLineEdit::textChanged, this,
            &TSetSetParameterFrm::edtInterValChange);
    connect(edtDuration->Editor(), &QLineEdit::textChanged, this,
            &TSetSetParameterFrm::edtDurationChange);
    connect(SpeedButton1, &QPushButton::clicked, this, &TSetSetParameterFrm::SpeedButton1Click);
    connect(btn3, &QPushButton::clicked, this, &QDialog::accept);
    connect(btn1, &QPushButton::clicked, this, &QDialog::reject);
    // Has to come last, because it needs the dialog's layout and the position of grp1 in it.
    BuildLimits();
}

// Below the options, the dialog grown by the group's height.
void TSetSetParameterFrm::BuildLimits() {
    grpLimits = new QGroupBox("Limits of the main value", this);
    grpLimits->setObjectName("grpLimits");
    lblLowLimit = Label("lblLowLimit", "Low limit", grpLimits);
    edtLowLimit = new DialogEdit("edtLowLimit", "", "Low limit, empty for none", grpLimits);
    lblHighLimit = Label("lblHighLimit", "High limit", grpLimits);
    edtHighLimit = new DialogEdit("edtHighLimit", "", "High limit, empty for none", grpLimits);
    auto* unitCaption = Label("lblLimitUnitCaption", "For the unit:", grpLimits);
    lblLimitUnit = new QLabel(grpLimits);  // the unit itself, not translated
    chkLimitSound = new QCheckBox("Sound when out of limits", grpLimits);
    chkLimitSound->setObjectName("chkLimitSound");
    lblLowLimit->setBuddy(edtLowLimit->Editor());
    lblHighLimit->setBuddy(edtHighLimit->Editor());
    auto* fields = new QGridLayout(grpLimits);
    fields->addWidget(lblLowLimit, 0, 0);
    fields->addWidget(edtLowLimit, 0, 1);
    fields->addWidget(lblHighLimit, 1, 0);
    fields->addWidget(edtHighLimit, 1, 1);
    fields->addWidget(unitCaption, 2, 0);
    fields->addWidget(lblLimitUnit, 2, 1);
    fields->addWidget(chkLimitSound, 3, 0, 1, 3);
    fields->setColumnStretch(2, 1);
    // The minus sign admits negative limits, and both point and comma are offered as separators.
    // No change handler corrects these two fields, so they can stay empty, which stands for no
    // limit; the opener parses them after OK.
    const QString number = QStringLiteral("0123456789-.,") + kBackspace + kEscape + kReturn;
    KeyFilter::Install(edtLowLimit->Editor(), number);
    KeyFilter::Install(edtHighLimit->Editor(), number);
    // The cast holds because the constructor installed a QVBoxLayout on the dialog; another layout
    // type there would need a change here.
    auto* column = static_cast<QVBoxLayout*>(layout());
    column->insertWidget(column->indexOf(grp1) + 1, grpLimits);
    // A fixed size does not follow the layout, so the height grows by the group and the one extra
    // gap it brings. With a group 130 high and a spacing of 6, 337 becomes 473.
    setFixedSize(width(), height() + grpLimits->sizeHint().height() + column->spacing());
}

void TSetSetParameterFrm::SetLimitUnit(const QString& unit) {
    lblLimitUnit->setText(unit);
}

// The row is returned without a parent and belongs to the layout it is added to. The combo box is
// created here, so this must run before SetLanguages.
QHBoxLayout* TSetSetParameterFrm::LanguageRow(QWidget* parent) {
    lblLanguage = Label("lblLanguage", "Language", parent);
    cbbLanguage = new QComboBox(parent);
    cbbLanguage->setObjectName("cbbLanguage");
    cbbLanguage->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    lblLanguage->setBuddy(cbbLanguage);
    auto* row = new QHBoxLayout;
    row->addWidget(lblLanguage);
    row->addWidget(cbbLanguage);
    row->addStretch(1);
    return row;
}

void TSetSetParameterFrm::SetLanguages(const std::vector<i18n::LanguageFile>& files,
                                       const QString& current) {
    cbbLanguage->clear();
    for (const i18n::LanguageFile& file : files) cbbLanguage->addItem(file.title, file.name);
    // The title is what the list shows, and the name is stored as the item's data and searched
    // here. A language not in the list gives -1, which leaves nothing selected.
    cbbLanguage->setCurrentIndex(cbbLanguage->findData(current));
}

QString TSetSetParameterFrm::ChosenLanguage() const {
    // With nothing selected the data is an invalid QVariant, whose text is empty; the opener takes
    // that as no choice.
    return cbbLanguage->currentData().toString();
}

void TSetSetParameterFrm::edtInterValChange() {
    KeepWithin(edtInterVal->Editor(), kMinIntervalSeconds, kMaxIntervalSeconds, kIntervalDefault);
}

void TSetSetParameterFrm::edtDurationChange() {
    KeepWithin(edtDuration->Editor(), kMinDurationMinutes, kMaxDurationMinutes, kDurationDefault);
}

void TSetSetParameterFrm::SpeedButton1Click() {
    // Calling an empty std::function would throw, so a dialog made without a callback ignores the
    // click.
    if (syncDateTime_) syncDateTime_();
}

void TSetSetParameterFrm::showEvent(QShowEvent* event) {
    // Runs first because QDialog may position the dialog over its parent here, which would undo an
    // earlier move.
    QDialog::showEvent(event);
    // Centred on the desktop, not on the window that opened it.
    if (const QScreen* desktop = screen()) {
        // move() places the outer frame, so the centring uses the size including the title bar;
        // the available geometry leaves out areas such as a taskbar.
        QRect frame = frameGeometry();
        frame.moveCenter(desktop->availableGeometry().center());
        move(frame.topLeft());
    }
}

}  // namespace ohmwise::control::ui
