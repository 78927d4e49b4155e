#include "records/JournalFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <tuple>
#include <vector>

#include "platform/UserFolders.h"

namespace ohmwise::records {
namespace {

constexpr std::string_view kStem = "records";
constexpr std::string_view kExtension = ".journal";

bool NameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

// "+N" with N from 2 on, without leading zeros.
bool SlotSuffix(std::string_view text) {
    if (text.size() < 2 || text[0] != '+' || text[1] == '0') return false;
    int slot = 0;
    const auto [end, error] = std::from_chars(text.data() + 1, text.data() + text.size(), slot);
    return error == std::errc() && end == text.data() + text.size() && slot >= 2;
}

struct Candidate {
    std::string name;
    timespec written;
};

// The folder's journals, the most recently written first.
std::vector<Candidate> ListJournals(const std::string& folder) {
    std::string why;
    const int dirFd = platform::OpenOwnFolder(folder, why);
    if (dirFd < 0) return {};
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return {};
    }
    std::vector<Candidate> found;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (!JournalFolder::CableOf(name)) continue;
        struct stat info {};
        if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode)) {
            continue;
        }
        found.push_back({std::string(name), info.st_mtim});
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
        return std::tie(b.written.tv_sec, b.written.tv_nsec, a.name) <
               std::tie(a.written.tv_sec, a.written.tv_nsec, b.name);
    });
    return found;
}

}  // namespace

std::string JournalFolder::DefaultFolder() {
    const auto base =
        platform::XdgBaseFolder(platform::XdgBase::State, platform::ProcessEnvironment,
                                platform::HomeFallback::PasswordDatabase);
    return base ? *base + "/ohmwise" : std::string();
}

std::string JournalFolder::FileName(std::string_view cable, int slot) {
    std::string name(kStem);
    if (!cable.empty()) {
        name += '-';
        for (const char c : cable.substr(0, kMaxCableChars)) name += NameChar(c) ? c : '_';
    }
    if (slot > 1) name += "+" + std::to_string(slot);
    return name += kExtension;
}

std::optional<std::string> JournalFolder::CableOf(std::string_view fileName) {
    if (!fileName.starts_with(kStem) || !fileName.ends_with(kExtension)) return std::nullopt;
    std::string_view middle =
        fileName.substr(kStem.size(), fileName.size() - kStem.size() - kExtension.size());
    if (const size_t plus = middle.rfind('+'); plus != std::string_view::npos) {
        if (!SlotSuffix(middle.substr(plus))) return std::nullopt;
        middle = middle.substr(0, plus);
    }
    if (middle.empty()) return std::string();
    if (middle[0] != '-' || middle.size() == 1) return std::nullopt;
    const std::string_view cable = middle.substr(1);
    if (!std::all_of(cable.begin(), cable.end(), NameChar)) return std::nullopt;
    return std::string(cable);
}

bool JournalFolder::Usable(std::string* why) const {
    std::string reason = "no home folder is known for the journal";
    const int dirFd = folder_.empty() ? -1 : platform::OpenOwnFolder(folder_, reason);
    if (dirFd < 0) {
        if (why) *why = reason;
        return false;
    }
    ::close(dirFd);
    return true;
}

JournalFolder::Unclean JournalFolder::NewestUnclean() const {
    if (folder_.empty()) return {};
    for (const Candidate& candidate : ListJournals(folder_)) {
        // One that another console holds is that console's, not a crash's.
        auto journal = RecordJournal::Open(folder_ + "/" + candidate.name, nullptr);
        if (journal && journal->NeedsRestore()) {
            return {std::move(journal), *CableOf(candidate.name)};
        }
    }
    return {};
}

std::unique_ptr<RecordJournal> JournalFolder::OpenFresh(std::string_view cable,
                                                        std::string* why) const {
    if (folder_.empty()) {
        if (why) *why = "no home folder is known for the journal";
        return nullptr;
    }
    std::string reason;
    for (int slot = 1; slot <= kSlots; ++slot) {
        bool held = false;
        auto journal = RecordJournal::Open(folder_ + "/" + FileName(cable, slot), &reason, &held);
        if (!journal && !held) {
            // A link, a folder of another user: said as it is.
            if (why) *why = reason;
            return nullptr;
        }
        // Rows that wait for a restore wait for a later start.
        if (!journal || journal->NeedsRestore()) continue;
        journal->Discard();
        return journal;
    }
    if (why) {
        *why = "all " + std::to_string(kSlots) + " journals of the name " + FileName(cable) +
               " in " + folder_ + " are used by other consoles or keep records for a restore";
    }
    return nullptr;
}

}  // namespace ohmwise::records
