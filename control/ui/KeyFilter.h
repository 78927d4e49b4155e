#pragma once
// The KeyPress rule of the console's numeric edits: a character key passes
// only when it is one of the allowed characters; every other character key
// (letters, blanks, Ctrl+letter) is swallowed. Navigation and editing keys
// pass by their key code whatever text they carry: X11 gives Tab the text
// "\t" and Delete "\x7f", and a filter that looked at the text alone would
// trap the focus in the edit and make Delete do nothing.

#include <QObject>
#include <QString>

class QKeyEvent;
class QLineEdit;

namespace ohmwise::control::ui {

// The characters Backspace and Escape, as listed among the allowed ones.
inline constexpr QChar kBackspace = u'\b';
inline constexpr QChar kEscape = u'\x1b';
inline constexpr QChar kReturn = u'\r';

class KeyFilter : public QObject {
    Q_OBJECT
public:
    // Filters the key presses of `edit`; the filter belongs to the edit.
    static KeyFilter* Install(QLineEdit* edit, const QString& allowed);

    // Whether a key that types `text` passes.
    bool Passes(const QString& text) const;
    // Whether the key press passes: a navigation or editing key always (a
    // paste only of text that could be typed), any other key by its text.
    bool Passes(const QKeyEvent& key) const;

    // The filter as such: true (swallowed) for a key press that fails.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KeyFilter(QObject* parent, const QString& allowed);

    const QString allowed_;
};

}  // namespace ohmwise::control::ui
