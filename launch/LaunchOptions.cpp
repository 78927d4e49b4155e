/*
 * Turns the argument list into LaunchOptions in one pass from left to right. ParseLaunchOptions
 * tries the demo forms, then its own options, and leaves the rest to ParseProductOption, which
 * shares the loop index so that it can consume a value. The first argument that none of them
 * accepts ends the parse with an error, even after --help, which is merely recorded here. Repeated
 * options are no error: the later one wins.
 */
#include "launch/LaunchOptions.h"

#include "i18n/LanguageChoice.h"

namespace ohmwise::launch {

namespace {

// The options of the finished product: help, version, debug window, language.
// Advances `i` past a value; false with the one-line message otherwise.
bool ParseProductOption(const QStringList& arguments, int& i, LaunchOptions& options,
                        QString* error) {
    const QString& argument = arguments[i];
    if (argument == "--help" || argument == "-h") {
        options.help = true;
    } else if (argument == "--version") {
        options.version = true;
    } else if (argument == "--debug") {
        options.debug = true;
    } else if (argument == "--lang" || argument.startsWith("--lang=")) {
        const bool inline_ = argument.startsWith("--lang=");
        // Only the two-argument form needs a following entry; "--lang=" gets past this test with
        // an empty name, which the name check refuses.
        if (!inline_ && i + 1 >= arguments.size()) {
            if (error) *error = "--lang needs a language name, such as en_US";
            return false;
        }
        // 7 is the length of "--lang=", so "--lang=ru_RU" gives "ru_RU". The other form moves `i`
        // onto the value, which the caller's loop then steps past.
        const QString name = inline_ ? argument.mid(7) : arguments[++i];
        // Judges the form of the name alone; whether such a file exists is not looked up while
        // parsing.
        if (!i18n::IsSafeLanguageName(name)) {
            if (error) *error = "--lang: \"" + name + "\" is not a language name, such as en_US";
            return false;
        }
        options.language = name;
    } else {
        if (error) *error = "unknown option " + argument + " (see --help)";
        return false;
    }
    return true;
}

}  // namespace

std::optional<DemoCables> DemoCablesOf(const QString& argument) {
    static const struct {
        const char* argument;
        DemoCables cables;
    } kForms[] = {
        {"--demo", DemoCables::Cp2110},
        {"--demo=cp2110", DemoCables::Cp2110},
        {"--demo=brisk", DemoCables::Brisk},
        {"--demo=both", DemoCables::Both},
    };
    for (const auto& form : kForms) {
        // The whole argument has to match, so "--demo=other" yields nothing here and ends up as an
        // unknown option.
        if (argument == form.argument) return form.cables;
    }
    return std::nullopt;
}

QString UsageText() {
    return "Usage: ohmwise [OPTION]...\n"
           "Console for a handheld digital multimeter on a CP2110 or Brisk USB cable.\n"
           "\n"
           "  --lang NAME          use the language file Language/NAME.ini (en_US, ru_RU)\n"
           "  --debug              open the debug information window beside the main window\n"
           "  --demo               attach a simulated CP2110 cable with a meter, beside real\n"
           "                       cables; =brisk a Brisk cable, =both one of each\n"
           "  --connect            press \"Conn\" once the window is up (with --virtual-bus,\n"
           "                       once a cable has come)\n"
           "  --virtual-bus PATH   serve virtual devices of other processes on socket PATH\n"
           "  --help               show this text and exit\n"
           "  --version            show the version and exit\n";
}

QString VersionText() {
    return QString("ohmwise %1\n").arg(OHMWISE_VERSION);
}

std::optional<LaunchOptions> ParseLaunchOptions(const QStringList& arguments, QString* error) {
    LaunchOptions options;
    // Entry 0 is the program name.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (const auto cables = DemoCablesOf(argument)) {
            options.demo = true;
            options.demoCables = *cables;
        } else if (argument == "--connect") {
            options.connect = true;
        } else if (argument == "--virtual-bus") {
            // An empty path is refused like a missing one. There is no "=" form: "--virtual-bus=x"
            // is reported as an unknown option.
            if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty()) {
                if (error) *error = "--virtual-bus needs the path of a socket";
                return std::nullopt;
            }
            options.virtualBusSocket = arguments[++i].toStdString();
        } else if (!ParseProductOption(arguments, i, options, error)) {
            return std::nullopt;
        }
    }
    return options;
}

}  // namespace ohmwise::launch
