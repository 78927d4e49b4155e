// Translating the main window at start-up with a large language file: one
// look-up per component, 213 of them, against a 1.3 MB file. Each look-up
// used to open and parse the whole file again.
#include <benchmark/benchmark.h>

#include <QObject>
#include <QString>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/BenchSupport.h"
#include "i18n/uLangIni.h"
#include "platform/ini/IniFile.h"

namespace {

using namespace ohmwise;
namespace fs = std::filesystem;

constexpr int kComponents = 213;
constexpr size_t kFileBytes = 1'300'000;

// The window's section comes last, after sections of other windows, so that
// every look-up has to get past them.
const fs::path& LanguageFile() {
    static const fs::path path = [] {
        const fs::path file = fs::temp_directory_path() / "ohmwise-bench-ru_RU.ini";
        std::string text;
        for (int section = 0; text.size() < kFileBytes; ++section) {
            text += "[OtherFrm" + std::to_string(section) + "]\n";
            for (int key = 0; key < 40; ++key) {
                text += "lbl" + std::to_string(key) + "=Подпись номер " + std::to_string(key) + "\n";
            }
        }
        text += "[TMainFrm]\n";
        for (int i = 0; i < kComponents; ++i) {
            text += "c" + std::to_string(i) + "=Текст " + std::to_string(i) + "\n";
        }
        std::ofstream(file, std::ios::binary) << text;
        fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(1));
        return file;
    }();
    return path;
}

std::unique_ptr<QObject> MainWindowStandIn() {
    auto window = std::make_unique<QObject>();
    window->setObjectName("TMainFrm");
    for (int i = 0; i < kComponents; ++i) {
        auto* component = new QObject(window.get());
        component->setObjectName(QString("c%1").arg(i));
    }
    return window;
}

void BM_TranslateMainWindowWith1_3MBLanguageFile(benchmark::State& state) {
    bench::App();
    const QString fileName = QString::fromStdString(LanguageFile().string());
    const auto window = MainWindowStandIn();
    const auto before = platform::ini::CurrentIniFileCounters();
    for (auto _ : state) {
        const i18n::TLangIniObj translator(fileName);  // a fresh start each time
        i18n::TranslateForm(window.get(), translator);
    }
    const auto after = platform::ini::CurrentIniFileCounters();
    const double runs = double(state.iterations());
    state.counters["reads_per_start"] = double(after.reads - before.reads) / runs;
    state.counters["parses_per_start"] = double(after.parses - before.parses) / runs;
    state.counters["file_bytes"] = double(fs::file_size(LanguageFile()));
}
BENCHMARK(BM_TranslateMainWindowWith1_3MBLanguageFile)->Unit(benchmark::kMillisecond);

}  // namespace
