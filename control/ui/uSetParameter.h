#pragma once
// The parameter dialog `TSetSetParameterFrm`: the option "Skip Repeat
// Reading", the language of the window, the interval and duration of the
// meter's automatic storing, and a button that sets the meter's clock at
// once. Its section in the language file is its objectName,
// "SetSetParameterFrm".

#include <QDialog>
#include <QString>
#include <functional>
#include <vector>

#include "i18n/LanguageChoice.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ohmwise::control::ui {

// An edit as the language walk sees it: a named component with a hint and
// no caption, so a translation never overwrites the number in it.
class DialogEdit : public QWidget {
    Q_OBJECT
public:
    DialogEdit(const QString& name, const QString& text, const QString& hint, QWidget* parent);
    QLineEdit* Editor() const { return editor_; }

private:
    QLineEdit* editor_;
};

class TSetSetParameterFrm : public QDialog {
    Q_OBJECT
public:
    // `syncDateTime` is what "Synchronization DateTime" runs; unset, nothing.
    explicit TSetSetParameterFrm(std::function<void()> syncDateTime, QWidget* parent = nullptr);

    // The texts out of range turn into these at once.
    static constexpr const char* kIntervalDefault = "10";
    static constexpr const char* kDurationDefault = "60";

    // The "Language" list: each file under its own name, `current` chosen.
    void SetLanguages(const std::vector<i18n::LanguageFile>& files, const QString& current);
    // The file name ("ru_RU") of the chosen entry; empty when none is.
    QString ChosenLanguage() const;

    void edtInterValChange();
    void edtDurationChange();
    void SpeedButton1Click();

    QGroupBox* grp2;
    QCheckBox* chk1;
    QGroupBox* grp1;
    QLabel* lbl1;
    DialogEdit* edtInterVal;
    QLabel* lbl3;
    QLabel* lbl2;
    DialogEdit* edtDuration;
    QLabel* lbl4;
    QPushButton* SpeedButton1;
    QPushButton* btn3;  // OK
    QPushButton* btn1;  // Cancel
    QLabel* lblLanguage;
    QComboBox* cbbLanguage;

    // The main value's limits: empty edits mean no limit. `lblLimitUnit`
    // names the unit they hold for.
    QGroupBox* grpLimits;
    QLabel* lblLowLimit;
    DialogEdit* edtLowLimit;
    QLabel* lblHighLimit;
    DialogEdit* edtHighLimit;
    QLabel* lblLimitUnit;
    QCheckBox* chkLimitSound;
    void SetLimitUnit(const QString& unit);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QHBoxLayout* LanguageRow(QWidget* parent);
    void BuildLimits();

    std::function<void()> syncDateTime_;
};

}  // namespace ohmwise::control::ui
