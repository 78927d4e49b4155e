#pragma once
// Every message box, file dialog and modal form of the console goes through
// this interface. The application installs the real one; tests install a
// scripted one that answers without blocking.

#include <QDialog>
#include <QString>
#include <deque>
#include <functional>
#include <vector>

class QWidget;

namespace ohmwise::platform::dialogs {

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // An information box with one OK button.
    virtual void ShowInformation(QWidget* parent, const QString& text) = 0;
    // Shows `dialog` modally; QDialog::Accepted or QDialog::Rejected.
    virtual int RunModal(QDialog& dialog) = 0;
    // A file name to save to or open, empty when the user cancels. `filter`
    // uses Qt's "Text (*.txt);;Sheet (*.xls)" form. The save dialog does not
    // ask about replacing a file: the caller knows the name it will really
    // write (an extension appended, say) and asks about that one.
    virtual QString AskSaveFileName(QWidget* parent, const QString& proposed, const QString& filter,
                                    const QString& defaultSuffix) = 0;
    virtual QString AskOpenFileName(QWidget* parent, const QString& filter) = 0;
    // A question with Yes and No buttons; true for Yes. `byDefault` is the
    // button that Enter presses: No where Yes would lose data.
    enum class Answer { Yes, No };
    virtual bool AskYesNo(QWidget* parent, const QString& text, Answer byDefault) = 0;
    bool AskYesNo(QWidget* parent, const QString& text) {
        return AskYesNo(parent, text, Answer::Yes);
    }
};

// The dialogs of this process (the real ones until something else is
// installed). Install returns the previous one; null restores the real one.
Dialogs& AppDialogs();
Dialogs* InstallDialogs(Dialogs* dialogs);

// Real Qt dialogs.
class QtDialogs : public Dialogs {
public:
    void ShowInformation(QWidget* parent, const QString& text) override;
    int RunModal(QDialog& dialog) override;
    QString AskSaveFileName(QWidget* parent, const QString& proposed, const QString& filter,
                            const QString& defaultSuffix) override;
    QString AskOpenFileName(QWidget* parent, const QString& filter) override;
    using Dialogs::AskYesNo;
    bool AskYesNo(QWidget* parent, const QString& text, Answer byDefault) override;
};

// Answers from scripts and remembers what was asked; installs itself for
// its lifetime. A modal dialog without a script is cancelled.
class ScriptedDialogs : public Dialogs {
public:
    ScriptedDialogs();
    ~ScriptedDialogs() override;

    void ShowInformation(QWidget* parent, const QString& text) override;
    int RunModal(QDialog& dialog) override;
    QString AskSaveFileName(QWidget* parent, const QString& proposed, const QString& filter,
                            const QString& defaultSuffix) override;
    QString AskOpenFileName(QWidget* parent, const QString& filter) override;
    // Takes the next scripted answer; No when none is left.
    using Dialogs::AskYesNo;
    bool AskYesNo(QWidget* parent, const QString& text, Answer byDefault) override;

    // Each modal dialog takes the next script: it may work the dialog's
    // controls and returns the dialog's result.
    std::deque<std::function<int(QDialog&)>> modalScripts;
    std::deque<QString> fileNames;
    std::deque<bool> answers;

    std::vector<QString> informations;
    std::vector<QString> modalTitles;
    std::vector<QString> proposedFileNames;
    std::vector<QString> fileFilters;  // of every file dialog, in order
    std::vector<QString> questions;
    std::vector<Answer> questionDefaults;  // the default button of each question

private:
    Dialogs* previous_;
};

}  // namespace ohmwise::platform::dialogs
