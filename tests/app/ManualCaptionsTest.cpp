// The user manual names the console's captions as a person sees them: every
// text it quotes in double quotes or sets in bold is a caption of the main
// window or of a dialog in the English language file (or in the Russian
// one, where the manual names a caption in both languages), a language's
// own name as the language list shows it, or, for the texts the manual
// quotes that are no captions, one of the kinds below.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMetaProperty>
#include <QRegularExpression>
#include <QSet>
#include <QStackedWidget>
#include <QStringList>

#include "auxiliary/uDebugInfo.h"
#include "i18n/LanguageChoice.h"
#include "i18n/uLangIni.h"
#include "platform/dialogs/Dialogs.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/ConsoleDialogs.h"

namespace ohmwise::app::testing {
namespace {

// Quoted texts that are no captions and that no rule below recognises.
// clang-format off
const QSet<QString> kNotCaptions = {
    "Ohmwise",                       // the entry in the desktop's application menu
    "Brisk", "CP2110",               // the chips, as the cable selection lists them
    "Connected", "DisConnected",     // status texts the console writes itself
    "sys", "Language", "Text", "=",  // the settings file's section and key (and the
                                     // folder of the language files), the language
                                     // file's section and its sign
    "udev", "plugdev",               // a folder beside the program, a group of users
    "OL",                            // the meter's overload state, as the LCD shows it
    ".", ",",                        // decimal separators
    // lines the debug window's logs show
    "数据完整,校检正确,分析数据", "数据完整,校检错误,清除数据,退出", "收到应答数据!",
};
// clang-format on

// A file or folder name, a path or a file name ending: "SystemIni/sys.ini",
// ".txt", "User Manual.pdf", "..".
bool LooksLikeAFileName(const QString& text) {
    static const QRegularExpression ending(R"(\.[A-Za-z]+$)");
    return text.contains('/') || text == ".." || ending.match(text).hasMatch();
}

struct Quote {
    QString text;
    QString where;  // the chapter's file
    bool bold;
};

// The manual's texts in bold and in double quotes, outside code.
std::vector<Quote> QuotesOfTheManual(QStringList* titles) {
    std::vector<Quote> quotes;
    static const QRegularExpression code("`[^`]*`");
    static const QRegularExpression bold(R"(\*\*(.+?)\*\*)");
    static const QRegularExpression quoted(R"re("([^"]+)")re");
    // A paragraph that opens with a bold problem and a dash ("**Connected,
    // but no readings** — ...") names no caption.
    static const QRegularExpression question(R"(^\*\*[^*]+\*\*[^—*]*—)");
    const QDir folder(OHMWISE_MANUAL_DIR);
    for (const QString& name : folder.entryList({"*.md"}, QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        for (QString line : QString::fromUtf8(file.readAll()).split('\n')) {
            if (line.startsWith("    ")) continue;  // a code block
            if (line.startsWith('#')) {
                titles->append(line.section(' ', 1).trimmed());
                continue;
            }
            line.remove(code);
            if (!line.contains(question)) {
                for (const auto& match : bold.globalMatch(line)) {
                    // A bold quote is a quote.
                    if (!match.captured(1).startsWith('"')) {
                        quotes.push_back({match.captured(1), name, true});
                    }
                }
            }
            for (const auto& match : quoted.globalMatch(line)) {
                quotes.push_back({match.captured(1), name, false});
            }
        }
    }
    return quotes;
}

// Whether a person ever sees the caption of `component`: not that of a
// ribbon item that sits in no group, nor that of a page of a stack, which
// shows one page at a time and no tabs to name them.
bool CaptionIsSeen(const QObject* component) {
    if (const auto* action = qobject_cast<const QAction*>(component)) return action->isVisible();
    if (const auto* widget = qobject_cast<const QWidget*>(component)) {
        return qobject_cast<const QStackedWidget*>(widget->parentWidget()) == nullptr;
    }
    return true;
}

// The English caption of every component of `form` that the language file
// names and that a person sees.
void AddCaptions(const QObject& form, const i18n::TLangIniObj& english, QSet<QString>& captions) {
    for (const QObject* component : i18n::CollectComponents(&form)) {
        if (!CaptionIsSeen(component)) continue;
        const QString text = english.GetTranslateStr(&form, component);
        if (!text.isEmpty()) captions.insert(text.simplified());
    }
}

// The captions of a window that is not translated: the debug window.
void AddOwnCaptions(const QObject& window, QSet<QString>& captions) {
    for (const QObject* component : i18n::CollectComponents(&window)) {
        for (const char* property : {"text", "title"}) {
            const QString text = component->property(property).toString();
            if (!text.isEmpty()) captions.insert(text.simplified());
        }
    }
}

// Whether `text` is a phrase out of a message of the language file, its
// "%1" or "%d" standing for anything. A single word is no phrase: "udev"
// is in a message, but the manual quotes the folder.
bool IsPartOfAMessage(const QString& text, const QStringList& messages) {
    if (!text.contains(' ')) return false;
    static const QRegularExpression placeholder(R"(%(\d|d|s))");
    for (const QString& message : messages) {
        QStringList pieces = message.split(placeholder);
        for (QString& piece : pieces) piece = QRegularExpression::escape(piece);
        const QRegularExpression form(pieces.join(".*"), QRegularExpression::CaseInsensitiveOption);
        if (message.contains(text, Qt::CaseInsensitive) || form.match(text).hasMatch()) {
            return true;
        }
    }
    return false;
}

TEST(Manual, EveryQuotedOrBoldTextIsACaptionOfTheWindowOrADialog) {
    OwnBus bus;
    platform::dialogs::ScriptedDialogs dialogs;
    const QString dataFolder = QCoreApplication::applicationDirPath() + "/";
    const QString languages = dataFolder + "Language/";
    const i18n::TLangIniObj english(languages + "en_US.ini");
    const i18n::TLangIniObj russian(languages + "ru_RU.ini");

    WindowOptions options;
    options.language = "en_US";
    ConsoleWindow window(options);
    ConsoleDialogs forms;
    QSet<QString> captions;
    for (const i18n::TLangIniObj* language : {&english, &russian}) {
        AddCaptions(window, *language, captions);
        for (const QDialog* dialog : forms.All()) AddCaptions(*dialog, *language, captions);
    }
    for (const i18n::LanguageFile& file : i18n::FindLanguageFiles(dataFolder)) {
        captions.insert(file.title);
    }
    auxiliary::TDebugInfoFrm debug;
    AddOwnCaptions(debug, captions);
    ASSERT_TRUE(captions.contains("Delete All Data Of Device"));
    ASSERT_TRUE(captions.contains("Synchronization DateTime"));
    ASSERT_FALSE(captions.contains("SyncTime"));  // an item in no group
    // The grid's two pages are switched by the function, with no tabs.
    ASSERT_FALSE(captions.contains("All Fields"));
    ASSERT_FALSE(captions.contains("Brief View"));

    QStringList messages;
    for (const std::string& key : english.Ini.Load().KeyNames("Text")) {
        messages << english.GetTranslateStr("Text", QString::fromStdString(key));
    }
    QStringList titles;
    const std::vector<Quote> quotes = QuotesOfTheManual(&titles);
    ASSERT_GE(quotes.size(), 50u);
    QStringList unknown;
    for (const Quote& quote : quotes) {
        const QString text = quote.text.simplified();
        // A text of section "Text" as a whole is what the window shows
        // where it is no component's caption (a list's items, a strip's
        // figures).
        if (captions.contains(text) || messages.contains(text)) continue;
        if (quote.bold) {
            unknown << quote.where + ": **" + text + "**";
            continue;
        }
        if (titles.contains(text) || LooksLikeAFileName(text) || kNotCaptions.contains(text) ||
            IsPartOfAMessage(text, messages)) {
            continue;
        }
        unknown << quote.where + ": \"" + text + "\"";
    }
    EXPECT_TRUE(unknown.isEmpty()) << "not a caption:\n" << unknown.join('\n').toStdString();
}

// The rules above see what they are meant to see.
TEST(Manual, TheRulesTellCaptionsFromOtherQuotes) {
    EXPECT_TRUE(LooksLikeAFileName("SystemIni/sys.ini"));
    EXPECT_TRUE(LooksLikeAFileName(".txt"));
    EXPECT_TRUE(LooksLikeAFileName("User Manual.pdf"));
    EXPECT_FALSE(LooksLikeAFileName("Done (OK)"));
    EXPECT_FALSE(LooksLikeAFileName("-.----"));
    const QStringList messages = {"The %d Page,Total %d Pages",
                                  "The meter cable is plugged in, but you are not allowed."};
    EXPECT_TRUE(IsPartOfAMessage("The 2 Page,Total 5 Pages", messages));
    EXPECT_TRUE(IsPartOfAMessage("You are not allowed", messages));
    EXPECT_FALSE(IsPartOfAMessage("SyncTime", messages));
    EXPECT_FALSE(IsPartOfAMessage("cable", messages));  // a word, no phrase
}

}  // namespace
}  // namespace ohmwise::app::testing
