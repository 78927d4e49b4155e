/*
 * Turns a measure code and a range code into the range's limits and bar-graph step, and a measure
 * code into its list of range texts. LoadRange finds the function's row through an index built at
 * compile time, lets the row pick the limits by range code, and then loads the texts. The rows
 * hold only views of the constant arrays, so those arrays must live as long as the program.
 * Position is meaning here: reordering an array's entries reassigns the range codes.
 */
#include "decode/RangeTable.h"

#include <array>

#include "decode/ReadingState.h"

namespace ohmwise::decode {

namespace {

using L = RangeLimits;
using Texts = std::string_view;

// Each entry is minimum, maximum, step. Measure codes 1, 3 and 4 share this array, so an edit
// changes all three functions.
constexpr L kLoZ[] = {{0, 6, 1}, {0, 60, 10}, {0, 600, 100}, {0, 1000, 200}};
// Scales that take both signs run symmetrically about 0, and the step divides them evenly: -6 to 6
// by 3 gives four intervals, -1000 to 1000 by 250 gives eight.
constexpr L kVdc[] = {{-6, 6, 3}, {-60, 60, 30}, {-600, 600, 300}, {-1000, 1000, 250}};
constexpr L kMvdc[] = {{-600, 600, 300}};
constexpr L kMvac[] = {{0, 600, 100}};
// Limits are in the unit of the range, so they repeat as the unit grows: 0 to 600 is Ω for range
// code 1 but kΩ for range code 4, as kOhmTexts spells out.
constexpr L kOhm[] = {{0, 600, 100}, {0, 6, 1}, {0, 60, 10}, {0, 600, 100}, {0, 6, 1}, {0, 60, 10}};
constexpr L kCap[] = {{0, 6, 1},   {0, 60, 10},   {0, 600, 100}, {0, 6, 1},
                      {0, 60, 10}, {0, 600, 100}, {0, 6, 1},     {0, 60, 10}};
constexpr L kBeep[] = {{0, 600, 100}};
constexpr L kNs[] = {{0, 6, 1}, {0, 60, 10}};
constexpr L kHz[] = {{0, 60, 10},   {0, 600, 100}, {0, 6, 1},  {0, 60, 10},
                     {0, 600, 100}, {0, 6, 1},     {0, 60, 10}};
constexpr L kUadc[] = {{-600, 600, 300}, {-6000, 6000, 3000}};
constexpr L kUaac[] = {{0, 600, 100}, {0, 6000, 1000}};
constexpr L kMadc[] = {{-60, 60, 30}, {-600, 600, 300}};
constexpr L kMaac[] = {{0, 60, 10}, {0, 600, 100}};
constexpr L kAdc[] = {{-6, 6, 3}, {-20, 20, 5}};
constexpr L kAac[] = {{0, 6, 1}, {0, 20, 5}};
constexpr L kAdc600[] = {{-60, 60, 15}, {-600, 600, 150}};
constexpr L kAac600[] = {{0, 60, 10}, {0, 600, 100}};
constexpr L kVfc[] = {{0, 600, 100}, {0, 1000, 200}};
// The one scale that starts above 0: steps of 4 from 4 mark 4, 8, 12, 16 and 20.
constexpr L kLoop[] = {{4, 20, 4}};

// The leading space separates the text from the row's prefix: "LoZV" gives "LoZV Range 1: 0 to 6".
// Texts that begin with their own unit or function belong to rows with an empty prefix.
constexpr Texts kTo1000[] = {" Range 1: 0 to 6", " Range 2: 0 to 60", " Range 3: 0 to 600",
                             " Range 4: 0 to 1000"};
constexpr Texts kVdcTexts[] = {" Range 1: -6 to 6", " Range 2: -60 to 60", " Range 3: -600 to 600",
                               " Range 4: -1000 to 1000"};
constexpr Texts kMvdcTexts[] = {" Range 1: -600 to 600"};
constexpr Texts kMvacTexts[] = {" Range 1: 0 to 600"};
constexpr Texts kOhmTexts[] = {"Ω Range 1: 0 to 600 Ω", "kΩ Range 2: 0 to 6",
                               "kΩ Range 3: 0 to 60",   "kΩ Range 4: 0 to 600",
                               "MΩ Range 5: 0 to 6",    "MΩ Range 6: 0 to 60"};
constexpr Texts kCapTexts[] = {"nf Range 1: 0 to 6", "nf Range 2: 0 to 60", "nf Range 3: 0 to 600",
                               "uf Range 4: 0 to 6", "uf Range 5: 0 to 60", "uf Range 6: 0 to 600",
                               "mf Range 7: 0 to 6", "mf Range 8: 0 to 60"};
constexpr Texts kBeepTexts[] = {"BEEP Range 1: 0 to 600"};
constexpr Texts kNsTexts[] = {"nS Range 1: 0 to 6"};
constexpr Texts kHzTexts[] = {
    "Hz Range 1: 0 to 60",   "Hz Range 2: 0 to 600", "kHz Range 3: 0 to 6", "kHz Range 4: 0 to 60",
    "kHz Range 5: 0 to 600", "MHz Range 6: 0 to 6",  "MHz Range 7: 0 to 60"};
constexpr Texts kUadcTexts[] = {"uADC Range 1: -600 to 600", "uADC Range 2: -6000 to 6000"};
constexpr Texts kUaacTexts[] = {"uAAC Range 1: 0 to 600", "uAAC Range 2: 0 to 6000"};
constexpr Texts kUaadcTexts[] = {"uAADC Range 1: 0 to 600", "uAADC Range 2: 0 to 6000"};
constexpr Texts kMadcTexts[] = {"mADC Range 1: -60 to 60", "mADC Range 2: -600 to 600"};
constexpr Texts kMaacTexts[] = {"mAAC Range 1: 0 to 60", "mAAC Range 2: 0 to 600"};
constexpr Texts kMaadcTexts[] = {"mAADC Range 1: 0 to 60", "mAADC Range 2: 0 to 600"};
constexpr Texts kAdcTexts[] = {"ADC Range 1: -6 to 6", "ADC Range 2: -20 to 20"};
constexpr Texts kTo20[] = {" Range 1: 0 to 6", " Range 2: 0 to 20"};
constexpr Texts kTo600Signed[] = {" Range 1: -60 to 60", " Range 2: -600 to 600"};
constexpr Texts kTo600[] = {" Range 1: 0 to 60", " Range 2: 0 to 600"};
constexpr Texts kVfcTexts[] = {" Range 1: 0 to 600", " Range 2: 0 to 1000"};
constexpr Texts kLoopTexts[] = {" Range 1: 4 to 20"};

// Measure code, limits by range code, prefix, texts.
constexpr std::array<RangeRow, 25> kRangeRows{{
    {1, kLoZ, "LoZV", kTo1000},
    {2, kVdc, "VDC", kVdcTexts},
    {3, kLoZ, "VAC", kTo1000},
    {4, kLoZ, "VADC", kTo1000},
    {5, kMvdc, "mVDC", kMvdcTexts},
    {6, kMvac, "mVAC", kMvacTexts},
    {7, kMvac, "mVADC", kMvacTexts},
    {10, kOhm, "", kOhmTexts},
    {11, kCap, "", kCapTexts},
    {12, kBeep, "", kBeepTexts},
    {14, kNs, "", kNsTexts},
    {15, kHz, "", kHzTexts},
    {17, kUadc, "", kUadcTexts},
    {18, kUaac, "", kUaacTexts},
    {19, kUaac, "", kUaadcTexts},
    {20, kMadc, "", kMadcTexts},
    {21, kMaac, "", kMaacTexts},
    {22, kMaac, "", kMaadcTexts},
    {23, kAdc, "", kAdcTexts},
    {24, kAac, "AAC", kTo20},
    {25, kAac, "AADC", kTo20},
    {27, kAdc600, "ADC", kTo600Signed},
    {28, kAac600, "AAC", kTo600},
    {30, kVfc, "VFC", kVfcTexts},
    {31, kLoop, "%", kLoopTexts, true},
}};

// Index: measure code; the row's place in kRangeRows + 1, 0 for none.
constexpr auto kRowIndex = [] {
    // Sized for measure codes 0 to 31. A row with a higher code would index past the end, which
    // fails to compile because the table is a constant expression.
    std::array<uint8_t, 32> index{};
    for (size_t i = 0; i < kRangeRows.size(); ++i) {
        // Storing i + 1 keeps 0 free for "no row": code 10 is the eighth row, so its slot holds 8.
        // If two rows had the same code, the later one would win.
        index[static_cast<size_t>(kRangeRows[i].measureCode)] = static_cast<uint8_t>(i + 1);
    }
    return index;
}();

}  // namespace

const RangeLimits* RangeRow::Find(int32_t rangeCode) const {
    if (anyRangeCode) return &limits[0];
    // Range code 0 must be turned away here, since subtracting 1 from it as a size_t would wrap
    // round. For VDC, code 3 gives limits[2], -600 to 600 by 300, and code 5 gives nullptr.
    if (rangeCode < 1 || static_cast<size_t>(rangeCode) > limits.size()) return nullptr;
    return &limits[static_cast<size_t>(rangeCode) - 1];
}

const RangeRow* FindRangeRow(int32_t measureCode) {
    if (measureCode < 0 || static_cast<size_t>(measureCode) >= kRowIndex.size()) return nullptr;
    const uint8_t slot = kRowIndex[static_cast<size_t>(measureCode)];
    return slot == 0 ? nullptr : &kRangeRows[slot - 1];
}

void LoadRangeTexts(const RangeRow& row, std::vector<std::string>& list) {
    // Every reading reloads the texts; assigning into the strings already in
    // the list keeps a steady stream free of allocations.
    list.resize(row.suffixes.size());
    for (size_t i = 0; i < row.suffixes.size(); ++i) {
        // assign discards the text of the previous reading; appending alone would lengthen the
        // string with every reading.
        list[i].assign(row.prefix);
        list[i].append(row.suffixes[i]);
    }
}

void LoadRange(ReadingState& state) {
    // The defaults go in first so that limits of an earlier reading never survive a failed lookup.
    // FIncrement has no default and keeps its earlier value: VDC with range code 9 gets 0 to 6,
    // the old step and the four VDC texts.
    state.FRangeMin = kDefaultRangeMin;
    state.FRangeMax = kDefaultRangeMax;
    const RangeRow* row = FindRangeRow(state.FMeasure_Code);
    // Leaves FRangeSL as it was, so the list may still hold the texts of an earlier function.
    if (row == nullptr) return;
    if (const RangeLimits* limits = row->Find(state.FRange_Code)) {
        state.FRangeMin = limits->min;
        state.FRangeMax = limits->max;
        state.FIncrement = limits->step;
    }
    LoadRangeTexts(*row, state.FRangeSL);
}

}  // namespace ohmwise::decode
