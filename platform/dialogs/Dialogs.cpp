/*
 * Sends every box and file question through one process-wide pointer, so the asking code need not
 * know whether Qt or a script answers. QtDialogs waits for the user in Qt's own loops, while
 * ScriptedDialogs puts itself behind the pointer, records what was asked and answers from the
 * front of its queues.
 */
#include "platform/dialogs/Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace ohmwise::platform::dialogs {

namespace {
// Not owned: nothing here deletes it, so an installed object must outlive its time in this
// pointer.
Dialogs* installed = nullptr;
}

Dialogs& AppDialogs() {
    static QtDialogs real;
    return installed ? *installed : real;
}

Dialogs* InstallDialogs(Dialogs* dialogs) {
    Dialogs* previous = installed;
    installed = dialogs;
    return previous;
}

void QtDialogs::ShowInformation(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Information, QApplication::applicationName(), text,
                    QMessageBox::Ok, parent);
    box.exec();
}

int QtDialogs::RunModal(QDialog& dialog) {
    return dialog.exec();
}

QString QtDialogs::AskSaveFileName(QWidget* parent, const QString& proposed, const QString& filter,
                                   const QString& defaultSuffix) {
    QFileDialog dialog(parent, QString(), proposed, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // Qt adds the suffix only to a name that has none: with "txt", "log" becomes "log.txt".
    dialog.setDefaultSuffix(defaultSuffix);
    dialog.selectFile(proposed);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front();
}

QString QtDialogs::AskOpenFileName(QWidget* parent, const QString& filter) {
    return QFileDialog::getOpenFileName(parent, QString(), QString(), filter);
}

bool QtDialogs::AskYesNo(QWidget* parent, const QString& text, Answer byDefault) {
    QMessageBox box(QMessageBox::Question, QApplication::applicationName(), text,
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(byDefault == Answer::Yes ? QMessageBox::Yes : QMessageBox::No);
    // Any result but Yes counts as No, including a box closed with Escape.
    return box.exec() == QMessageBox::Yes;
}

ScriptedDialogs::ScriptedDialogs() : previous_(InstallDialogs(this)) {}

ScriptedDialogs::~ScriptedDialogs() {
    // Scripted objects may nest, but must be destroyed in reverse order: each puts back the
    // pointer it found, which has to be alive still.
    InstallDialogs(previous_);
}

void ScriptedDialogs::ShowInformation(QWidget*, const QString& text) {
    informations.push_back(text);
}

int ScriptedDialogs::RunModal(QDialog& dialog) {
    modalTitles.push_back(dialog.windowTitle());
    if (modalScripts.empty()) return QDialog::Rejected;
    // Taken off the queue before it runs, so a script that opens another modal dialog gets the
    // next script, not itself again.
    auto script = std::move(modalScripts.front());
    modalScripts.pop_front();
    const int result = script(dialog);
    // Leaves dialog.result() matching the returned value, as exec() would.
    dialog.setResult(result);
    return result;
}

QString ScriptedDialogs::AskSaveFileName(QWidget*, const QString& proposed, const QString& filter,
                                         const QString&) {
    proposedFileNames.push_back(proposed);
    fileFilters.push_back(filter);
    // Save and open questions draw from this same queue, so names must be queued in the order
    // asked.
    if (fileNames.empty()) return {};
    QString name = fileNames.front();
    fileNames.pop_front();
    return name;
}

QString ScriptedDialogs::AskOpenFileName(QWidget*, const QString& filter) {
    fileFilters.push_back(filter);
    if (fileNames.empty()) return {};
    QString name = fileNames.front();
    fileNames.pop_front();
    return name;
}

bool ScriptedDialogs::AskYesNo(QWidget*, const QString& text, Answer byDefault) {
    questions.push_back(text);
    questionDefaults.push_back(byDefault);
    // An empty queue means No even when `byDefault` is Yes.
    if (answers.empty()) return false;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
}

}  // namespace ohmwise::platform::dialogs
