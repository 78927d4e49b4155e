#pragma once
// The folder of the console's record journals, one journal per cable, so
// that two consoles on two cables each keep their records safe. A journal
// is named after the cable whose rows it holds (the cable's name as
// transport::CableName gives it):
//
//   records.journal           rows of no cable: an import before any "Conn"
//   records-NAME.journal      the cable NAME
//   records-NAME+2.journal    the second journal of that name, for when the
//   records+2.journal         first is held by another console (two cables
//                             with one serial number, two demo consoles) or
//                             holds the rows of a session that ended without
//                             closing, kept for a later start; +3, ... after it
//
// '+' is none of the characters of a cable's name, so a name is read back
// without doubt.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "records/RecordJournal.h"

namespace ohmwise::records {

class JournalFolder {
public:
    // Journals of one name a console tries before it gives up.
    static constexpr int kSlots = 64;
    // The longest cable name in a file name: a serial number may be longer
    // than a file name may be.
    static constexpr size_t kMaxCableChars = 100;

    // "$XDG_STATE_HOME/ohmwise", the folder of RecordJournal::DefaultPath;
    // empty when no home folder is known.
    static std::string DefaultFolder();

    explicit JournalFolder(std::string folder) : folder_(std::move(folder)) {}
    const std::string& Path() const { return folder_; }

    // The file name of journal `slot` (1, 2, ...) of `cable` ("" for rows of
    // no cable). Characters a cable's name does not have become '_'.
    static std::string FileName(std::string_view cable, int slot = 1);
    // The cable whose journal `fileName` is ("" for no cable); nullopt for a
    // file that is no journal of the folder.
    static std::optional<std::string> CableOf(std::string_view fileName);

    // Whether the folder can hold journals: it is created owner-only where
    // missing, and must be no link and belong to the user (the reason in
    // `why` otherwise).
    bool Usable(std::string* why) const;

    // The journal that a run which did not end cleanly left with rows, the
    // most recently written of those no other console holds, opened and
    // locked; null when there is none. Every other journal is left as it is.
    struct Unclean {
        std::unique_ptr<RecordJournal> journal;
        std::string cable;
    };
    Unclean NewestUnclean() const;

    // A journal for a new session of `cable` ("" for no cable), emptied: the
    // first of its names that no other console holds and that keeps no rows
    // for a restore. Null with the reason in `why` when none can be had.
    std::unique_ptr<RecordJournal> OpenFresh(std::string_view cable, std::string* why) const;

private:
    std::string folder_;
};

}  // namespace ohmwise::records
