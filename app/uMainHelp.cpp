// The main window's language choice, debug window, help, close and about,
// and what it says when a cable cannot be opened.
#include <cstdio>

#include "app/uMain.h"
#include "auxiliary/DeviceAccessHelp.h"
#include "auxiliary/HelpManual.h"
#include "auxiliary/uAbout.h"
#include "auxiliary/uDebugInfo.h"
#include "i18n/LanguageChoice.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/hid/NodeAccess.h"

using namespace ohmwise;

void TMainFrm::CreateLanguage() {
    // value_or evaluates its argument even when the command line names a language, so
    // pubShareInfo_ must exist before this call.
    const QString name =
        options_.language.value_or(QString::fromStdString(pubShareInfo_->FLanguage));
    const auto choice = i18n::ChooseLanguageFile(QString::fromStdString(folders_.dataFolder), name);
    if (!choice.warning.isEmpty()) {
        if (options_.warn) {
            options_.warn(choice.warning);
        } else {
            std::fprintf(stderr, "%s\n", qPrintable(choice.warning));
        }
    }
    // With no language object Translate returns empty strings, which is also the state after the
    // early return below.
    FLangIni.reset();
    if (choice.file.isEmpty()) return;  // the walked windows keep their designed texts
    FLangIni = std::make_unique<i18n::TLangIniObj>(choice.file);
    // Needs the widgets already built, which is why FormCreate calls BuildWidgets first.
    i18n::TranslateForm(this, *FLangIni);
}

void TMainFrm::CreateDebugInfo() {
    if (DebugInfoFrm_ != nullptr) return;
    DebugInfoFrm_ = new auxiliary::TDebugInfoFrm(this);
    // Closing only hides it: the next tick that finds bytes switches the
    // output on again, into the hidden window.
    DebugInfoFrm_->OnClosed = [this] { core_.FIsDebug = false; };
    core_.SetDebugView(DebugInfoFrm_);
    DebugInfoFrm_->show();
}

void TMainFrm::FreeDebugInfo() {
    // The core lets go of the view before it is deleted. Problem lines still queued by
    // BusProblemLog then find no view and are dropped. Without a debug window the delete is of a
    // null pointer and does nothing.
    core_.SetDebugView(nullptr);
    core_.FIsDebug = false;
    delete DebugInfoFrm_;
    DebugInfoFrm_ = nullptr;
}

// Asks which device nodes of the two known cable types are denied to the user; when that yields no
// help text, the general "Message1" is shown instead.
QString TMainFrm::ConnectFailureText() const {
    const platform::hid::UsbIds known[] = {
        {DeviceSelector1_.FCP2110VID, DeviceSelector1_.FCP2110PID},
        {pubShareInfo_->FBriskVID, pubShareInfo_->FBriskPID},
    };
    const auto denied = platform::hid::DeniedNodes(options_.sysfsRoots, known);
    // Joined without a separator, so dataFolder has to end in a slash.
    const QString rules =
        QString::fromStdString(folders_.dataFolder) + "udev/" + auxiliary::kUdevRulesName;
    const QString help = auxiliary::DeviceAccessHelpText(
        denied, rules, [this](const QString& key) { return Translate(key); });
    return help.isEmpty() ? Translate("Message1") : help;
}

void TMainFrm::btnHelpClick() {
    auxiliary::OpenUserManual(this, QString::fromStdString(pubShareInfo_->FHelpFilePathName),
                              [this](const QString& key) { return Translate(key); });
}

void TMainFrm::btnCloseClick() {
    // The same way out as a quit signal takes in main.
    close();
}

void TMainFrm::btnAboutClick() {
    auxiliary::TAboutFrm AboutFrm(this);
    platform::dialogs::AppDialogs().RunModal(AboutFrm);
}
