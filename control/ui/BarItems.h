#pragma once
// The pieces the toolbar and the ribbon are built from. Each named piece
// declares the properties the language walk writes: `text` (a caption) or
// `title` (a group caption), and `toolTip` (a hint).

#include <QAbstractButton>
#include <QIcon>
#include <QObject>
#include <QString>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <string_view>

#include "control/BarLayout.h"
#include "decode/RibbonModel.h"

class QGridLayout;
class QLabel;
class QLineEdit;

namespace ohmwise::control::ui {

// The layout's texts are UTF-8.
inline QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A ribbon tab as the language walk sees it: a named object with a caption.
// The ribbon shows the caption on the tab bar.
class RibbonTab : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString text READ Text WRITE SetText NOTIFY TextChanged)
public:
    RibbonTab(const TabLayout& layout, QObject* parent);

    QString Text() const { return text_; }
    void SetText(const QString& text);

signals:
    void TextChanged(const QString& text);

private:
    QString text_;
};

// A captioned group of items: the items above, the caption below, a line on
// the right that separates it from the next group.
class RibbonGroup : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString title READ Title WRITE SetTitle)
public:
    RibbonGroup(const GroupLayout& layout, QWidget* parent);

    QString Title() const;
    void SetTitle(const QString& title);

    // Places an item: a large one takes a whole column, smaller ones stack
    // three to a column.
    void AddItem(QWidget* item, BarItemKind kind);

private:
    void StartColumn();
    // Editors stacked in one column start at the same left edge.
    void AlignEditCaptions();

    QGridLayout* items_;
    QLabel* caption_;
    int column_ = -1;
    int row_ = 0;
};

// A caption and a text editor. The item (not the editor) carries the name,
// so the language walk translates the caption and never overwrites what the
// user typed.
class RibbonEditItem : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ Text WRITE SetText)
public:
    RibbonEditItem(const ItemLayout& layout, QWidget* parent);

    QString Text() const;
    void SetText(const QString& text);
    QLineEdit* Editor() const { return editor_; }
    QLabel* Caption() const { return caption_; }

private:
    QLabel* caption_;
    QLineEdit* editor_;
};

// A tool button that keeps its caption exactly as given and only wraps a
// long caption under a glyph onto two lines when it draws it.
class RibbonButton : public QToolButton {
    Q_OBJECT
public:
    RibbonButton(const ItemLayout& layout, QWidget* parent);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString DisplayText() const;
};

// The two looks of the function buttons: `cxstyl1` (Tahoma 8 pt, bold, red
// text) marks the group of the dial position, `cxstyl2` is plain.
void ApplyLook(QWidget* button, decode::ButtonStyle style);
decode::ButtonStyle LookOf(const QWidget* button);

QIcon GlyphIcon(Glyph glyph);

// The face of the toolbar and the ribbon, "Tahoma" at `points`. Debian's
// fonts-wine puts Tahoma outside the folders fontconfig scans, so the first
// call registers its files with Qt when the family is missing.
QFont BarFont(int points = 8, bool bold = false);

// The caption of a large button as drawn: a long one-line caption is split
// at the blank nearest to its middle.
QString WrapCaption(const QString& caption);

// The widget of an item: a RibbonButton, a RibbonEditItem or a label.
QWidget* CreateItem(const ItemLayout& layout, QWidget* parent);

// Holds `button` disabled with `why` as its hint in place of its own, or,
// with an empty `why`, lets it go: enabled as `enabled` says, its own hint
// back. A hint the language walk wrote while it was held is its own hint
// from then on.
void ShowHold(QAbstractButton* button, const QString& why, bool enabled);

// Presses `button` on the item's key (if it has one) while `scope`'s window
// is active, the button is enabled and `shown` says the person has it: the
// key stays bound whatever caption a language file gives the button.
void BindShortcut(QAbstractButton* button, const ItemLayout& layout, QWidget* scope,
                  std::function<bool()> shown);

}  // namespace ohmwise::control::ui
