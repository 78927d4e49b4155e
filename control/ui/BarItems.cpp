/*
 * Builds the widgets of the toolbar and the ribbon from layout rows and draws their glyph icons.
 * CreateItem turns a row into a label, an edit item or a button, and RibbonGroup::AddItem then
 * places such a widget in the group's three-row grid. Buttons keep their captions as given and
 * wrap them only while measuring and painting. What is remembered about a single button, its look
 * and the reason it is held, lives in dynamic properties on the button, so ApplyLook, LookOf and
 * ShowHold work on it without a table of their own.
 */
#include "control/ui/BarItems.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QShortcut>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <vector>

#include "platform/fonts/AppFonts.h"

namespace ohmwise::control::ui {
namespace {

// AddItem spans a large button over this many rows and AlignEditCaptions scans as many, so both
// must use the same number.
constexpr int kRowsPerColumn = 3;
constexpr int kLargeIconSize = 32;
constexpr int kSmallIconSize = 18;
// Taken when an edit item's layout row gives no positive width.
constexpr int kEditorWidth = 80;
// A one-line caption longer than this is drawn on two lines.
constexpr int kWrapLength = 12;
constexpr const char* kLookProperty = "look";

// The picture of a glyph: a symbol on a rounded tile of one colour.
struct GlyphPicture {
    Glyph glyph;
    const char* symbol;
    QRgb colour;
};

constexpr QRgb kStreamColour = 0xFF2E7D32;
constexpr QRgb kKeyColour = 0xFF1565C0;
constexpr QRgb kSetupColour = 0xFF546E7A;
constexpr QRgb kRangeColour = 0xFF00838F;
constexpr QRgb kRelativeColour = 0xFF6A1B9A;
constexpr QRgb kStoreColour = 0xFFEF6C00;
constexpr QRgb kMemoryColour = 0xFF283593;
constexpr QRgb kDeleteColour = 0xFFC62828;

// Searched by FindPicture. A glyph without a row here, such as Glyph::None, gets an empty icon, so
// a new glyph needs a row to be seen.
constexpr auto kGlyphPictures = std::to_array<GlyphPicture>({
    {Glyph::Connect, "\u21C4", kStreamColour},
    {Glyph::Disconnect, "\u2298", kSetupColour},
    {Glyph::Start, "\u25B6", kStreamColour},
    {Glyph::Pause, "\u275A\u275A", kStoreColour},
    {Glyph::Hold, "H", kKeyColour},
    {Glyph::HzKey, "Hz", kKeyColour},
    {Glyph::Peak, "\u039B", kKeyColour},
    {Glyph::MaxMin, "\u21D5", kKeyColour},
    {Glyph::Parameter, "\u2699", kSetupColour},
    {Glyph::About, "i", kSetupColour},
    {Glyph::Help, "?", kKeyColour},
    {Glyph::Close, "\u2715", kDeleteColour},
    {Glyph::AutoRange, "A", kRangeColour},
    {Glyph::ManualRange, "M", kRangeColour},
    {Glyph::SetRelative, "\u0394", kRelativeColour},
    {Glyph::QuitRelative, "\u0394\u2715", kRelativeColour},
    {Glyph::SaveReading, "\u2193", kStoreColour},
    {Glyph::StartAutoSave, "\u25B6", kStoreColour},
    {Glyph::StopAutoSave, "\u25A0", kStoreColour},
    {Glyph::ReadIndex, "#", kMemoryColour},
    {Glyph::QueryCount, "\u03A3", kMemoryColour},
    {Glyph::ReadAll, "\u2630", kMemoryColour},
    {Glyph::DeleteIndex, "#\u2715", kDeleteColour},
    {Glyph::DeleteAll, "\u2715\u2715", kDeleteColour},
    {Glyph::Memory, "M?", kMemoryColour},
    {Glyph::DeviceInfo, "i", kMemoryColour},
    {Glyph::Send, "\u27A4", kRelativeColour},
});

const GlyphPicture* FindPicture(Glyph glyph) {
    for (const GlyphPicture& picture : kGlyphPictures) {
        if (picture.glyph == glyph) return &picture;
    }
    return nullptr;
}

// Paints the tile first and the white symbol over it. The pixmap starts transparent, so the
// corners outside the rounded tile let the button show through.
QPixmap DrawGlyph(const GlyphPicture& picture, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The half-pixel inset centres the one-pixel outline on whole pixels: at size 32 the tile runs
    // from 0.5 to 31.5, and no side of the outline is cut off.
    const QRectF tile(0.5, 0.5, size - 1.0, size - 1.0);
    const QColor colour = QColor::fromRgba(picture.colour);
    QLinearGradient fill(tile.topLeft(), tile.bottomLeft());
    fill.setColorAt(0, colour.lighter(130));
    fill.setColorAt(1, colour);
    painter.setPen(colour.darker(130));
    painter.setBrush(fill);
    painter.drawRoundedRect(tile, size / 6.0, size / 6.0);

    const QString symbol = QString::fromUtf8(picture.symbol);
    QFont font("DejaVu Sans");
    font.setBold(true);
    // Two characters need a smaller font to fit the tile: at size 32 a single one is 21 pixels
    // high and a pair 16, at size 18 they are 12 and 9.
    font.setPixelSize(symbol.size() > 1 ? size / 2 : size * 2 / 3);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(tile, Qt::AlignCenter, symbol);
    return pixmap;
}

// Portable text keeps the key names of the layout independent of the language of the user
// interface.
QKeySequence ShortcutOf(const ItemLayout& layout) {
    return QKeySequence(ToQString(layout.shortcut), QKeySequence::PortableText);
}

QWidget* CreateStaticText(const ItemLayout& layout, QWidget* parent) {
    auto* label = new QLabel(ToQString(layout.caption), parent);
    label->setObjectName(ToQString(layout.name));
    // The name says what the text is ("Model"); the text itself, the value,
    // is the description, kept with every change of the text.
    label->setAccessibleName(ToQString(layout.accessibleName));
    label->setAccessibleDescription(label->text());
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Must follow setTextInteractionFlags, which sets a click-only focus policy of its own; in the
    // other order the Tab key would skip the label.
    label->setFocusPolicy(Qt::TabFocus);
    if (layout.width > 0) label->setFixedWidth(layout.width);
    return label;
}

}  // namespace

RibbonTab::RibbonTab(const TabLayout& layout, QObject* parent)
    : QObject(parent), text_(ToQString(layout.caption)) {
    setObjectName(ToQString(layout.name));
}

// An unchanged caption emits nothing. The new text is stored before the signal, so a slot that
// calls Text() already reads it.
void RibbonTab::SetText(const QString& text) {
    if (text_ == text) return;
    text_ = text;
    emit TextChanged(text_);
}

// Nests the layouts: items above caption in a column, and that column beside the separator line.
// The grid starts empty and is filled by AddItem.
RibbonGroup::RibbonGroup(const GroupLayout& layout, QWidget* parent) : QWidget(parent) {
    setObjectName(ToQString(layout.name));
    setAccessibleName(ToQString(layout.accessibleName));

    auto* body = new QWidget(this);
    items_ = new QGridLayout(body);
    items_->setContentsMargins(2, 2, 2, 0);
    items_->setHorizontalSpacing(2);
    items_->setVerticalSpacing(1);
    items_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    caption_ = new QLabel(ToQString(layout.caption), this);
    caption_->setAlignment(Qt::AlignCenter);
    // Quieter than the items, yet well readable: three quarters text colour.
    QPalette captionPalette = caption_->palette();
    const QColor text = captionPalette.color(QPalette::WindowText);
    const QColor base = captionPalette.color(QPalette::Base);
    // Mixes each channel three to one: black text on a white base gives (0 + 255) / 4 = 63, a dark
    // grey, and white on black gives 191.
    captionPalette.setColor(QPalette::WindowText, QColor((3 * text.red() + base.red()) / 4,
                                                         (3 * text.green() + base.green()) / 4,
                                                         (3 * text.blue() + base.blue()) / 4));
    caption_->setPalette(captionPalette);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 1);
    column->setSpacing(3);
    // The stretch gives spare height to the items, so the caption stays at the bottom edge of the
    // group.
    column->addWidget(body, 1);
    column->addWidget(caption_);

    auto* separator = new QFrame(this);
    separator->setFrameShape(QFrame::VLine);
    separator->setFrameShadow(QFrame::Sunken);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 0, 0, 0);
    row->setSpacing(2);
    row->addLayout(column);
    row->addWidget(separator);
}

QString RibbonGroup::Title() const {
    return caption_->text();
}

void RibbonGroup::SetTitle(const QString& title) {
    caption_->setText(title);
}

// column_ starts at -1, so the first call opens column 0.
void RibbonGroup::StartColumn() {
    ++column_;
    row_ = 0;
}

// Fills the grid from top to bottom, then to the right. Two small items, a large one and a small
// one land in column 0 rows 0 and 1, column 1 over all rows, and column 2 row 0. The grid's layout
// makes the item a child of the group's body widget, whatever parent it was created with.
void RibbonGroup::AddItem(QWidget* item, BarItemKind kind) {
    if (kind == BarItemKind::LargeButton) {
        StartColumn();
        items_->addWidget(item, 0, column_, kRowsPerColumn, 1, Qt::AlignTop | Qt::AlignHCenter);
        // Marks the column as full, so the next small item opens a new one instead of landing on
        // the large button.
        row_ = kRowsPerColumn;
        return;
    }
    if (column_ < 0 || row_ >= kRowsPerColumn) StartColumn();
    items_->addWidget(item, row_++, column_, Qt::AlignLeft | Qt::AlignVCenter);
    // Runs after the item is in the grid, because the captions are found through their grid cells.
    if (kind == BarItemKind::EditItem) AlignEditCaptions();
}

// Gives the captions in the current column the width of the widest, so 30 and 45 pixels both
// become 45. It runs again for each edit item added, so a wider newcomer also moves the editors
// above it.
void RibbonGroup::AlignEditCaptions() {
    std::vector<QLabel*> captions;
    int width = 0;
    for (int row = 0; row < kRowsPerColumn; ++row) {
        QLayoutItem* cell = items_->itemAtPosition(row, column_);
        // Rows still empty have no cell, and other kinds of item in the column fail the cast; both
        // are passed over.
        auto* edit = cell != nullptr ? qobject_cast<RibbonEditItem*>(cell->widget()) : nullptr;
        if (edit == nullptr) continue;
        captions.push_back(edit->Caption());
        width = std::max(width, edit->Caption()->sizeHint().width());
    }
    for (QLabel* caption : captions) caption->setMinimumWidth(width);
}

RibbonEditItem::RibbonEditItem(const ItemLayout& layout, QWidget* parent) : QWidget(parent) {
    setObjectName(ToQString(layout.name));
    setToolTip(ToQString(layout.hint));

    caption_ = new QLabel(ToQString(layout.caption), this);
    editor_ = new QLineEdit(ToQString(layout.value), this);
    editor_->setAccessibleName(ToQString(layout.accessibleName));
    editor_->setFixedWidth(layout.width > 0 ? layout.width : kEditorWidth);
    editor_->setReadOnly(layout.readOnly);
    // With the editor as buddy, a mnemonic in the caption moves the focus into it; the focus proxy
    // does the same for a setFocus call on the item.
    caption_->setBuddy(editor_);
    setFocusProxy(editor_);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(caption_);
    row->addWidget(editor_);
}

QString RibbonEditItem::Text() const {
    return caption_->text();
}

void RibbonEditItem::SetText(const QString& text) {
    caption_->setText(text);
}

RibbonButton::RibbonButton(const ItemLayout& layout, QWidget* parent) : QToolButton(parent) {
    setObjectName(ToQString(layout.name));
    setText(ToQString(layout.caption));
    setToolTip(ToQString(layout.hint));
    setAccessibleName(ToQString(layout.accessibleName));
    setAutoRaise(true);
    // Reached by Tab but not focused by a click, so pressing a button with the mouse leaves the
    // focus where the user was typing.
    setFocusPolicy(Qt::TabFocus);
    if (layout.glyph != Glyph::None) setIcon(GlyphIcon(layout.glyph));
    if (layout.kind == BarItemKind::LargeButton) {
        setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        setIconSize(QSize(kLargeIconSize, kLargeIconSize));
    } else {
        setToolButtonStyle(Qt::ToolButtonTextOnly);
    }
}

// Used by both sizeHint and paintEvent, so the space reserved always matches the lines drawn.
QString RibbonButton::DisplayText() const {
    return toolButtonStyle() == Qt::ToolButtonTextUnderIcon ? WrapCaption(text()) : text();
}

QSize RibbonButton::sizeHint() const {
    QStyleOptionToolButton option;
    initStyleOption(&option);
    option.text = DisplayText();
    // A caption alone is as wide as it is in the bold look, so the row does
    // not shift when the dial position changes the look.
    QFont font = option.font;
    if (option.toolButtonStyle == Qt::ToolButtonTextOnly) font.setBold(true);
    QSize content = QFontMetrics(font).size(Qt::TextShowMnemonic, option.text);
    if (option.toolButtonStyle == Qt::ToolButtonTextUnderIcon) {
        content.setWidth(std::max(content.width(), option.iconSize.width()));
        // Four pixels separate icon and caption. With a 32-pixel icon, a caption of 40 by 28 makes
        // the content 40 by 64, then 44 by 64 with the extra width below, before the style adds
        // its own margins.
        content.rheight() += option.iconSize.height() + 4;
    } else if (option.toolButtonStyle == Qt::ToolButtonTextBesideIcon) {
        // The constructor never picks this style; the branch serves a button that was given it
        // afterwards.
        content.rwidth() += option.iconSize.width() + 4;
        content.setHeight(std::max(content.height(), option.iconSize.height()));
    }
    content.rwidth() += 4;
    return style()->sizeFromContents(QStyle::CT_ToolButton, &option, content, this);
}

// Draws the whole control from a changed style option instead of calling the base class, which
// would paint the unwrapped text().
void RibbonButton::paintEvent(QPaintEvent* /*event*/) {
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    option.text = DisplayText();
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
}

// Records the look as a property before changing font and palette, so LookOf can read it back
// without comparing colours. Every style other than cxstyl1 counts as plain.
void ApplyLook(QWidget* button, decode::ButtonStyle style) {
    const bool marked = style == decode::ButtonStyle::cxstyl1;
    button->setProperty(kLookProperty, marked ? "cxstyl1" : "cxstyl2");
    if (!marked) {
        // An unresolved font and palette fall back to the ribbon's own.
        button->setFont(QFont());
        button->setPalette(QPalette());
        return;
    }
    button->setFont(BarFont(8, true));
    // Starts from the button's present palette, so only the two text roles turn red.
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, Qt::red);
    palette.setColor(QPalette::WindowText, Qt::red);
    button->setPalette(palette);
}

// A button that ApplyLook has not touched has no such property and reads as cxstyl2.
decode::ButtonStyle LookOf(const QWidget* button) {
    return button->property(kLookProperty).toString() == "cxstyl1" ? decode::ButtonStyle::cxstyl1
                                                                   : decode::ButtonStyle::cxstyl2;
}

// Holds the picture at both sizes, each drawn for its own size, so the icon need not scale one to
// get the other. Drawing pixmaps needs a running QGuiApplication.
QIcon GlyphIcon(Glyph glyph) {
    const GlyphPicture* picture = FindPicture(glyph);
    if (picture == nullptr) return {};
    QIcon icon;
    icon.addPixmap(DrawGlyph(*picture, kSmallIconSize));
    icon.addPixmap(DrawGlyph(*picture, kLargeIconSize));
    return icon;
}

// "Start Auto Save" has 15 characters and its middle at 7; the blanks at 5 and 10 are 2 and 3
// away, so it becomes "Start" over "Auto Save". On a tie the earlier blank wins. A caption that
// already has a line break, is short or has no blank comes back unchanged.
QString WrapCaption(const QString& caption) {
    const QString trimmed = caption.trimmed();
    if (caption.contains('\n') || trimmed.size() <= kWrapLength) return caption;
    // Measured on the trimmed text, which has no blank at either end, so neither line can come out
    // empty.
    const qsizetype middle = trimmed.size() / 2;
    const qsizetype before = trimmed.lastIndexOf(' ', middle);
    const qsizetype after = trimmed.indexOf(' ', middle);
    qsizetype split = before;
    if (split < 0 || (after >= 0 && after - middle < middle - before)) split = after;
    if (split < 0) return caption;
    return trimmed.left(split) + '\n' + trimmed.mid(split + 1);
}

QFont BarFont(int points, bool bold) {
    // Comes before the font is built, so that the family can be found when the font is resolved.
    platform::fonts::EnsureAppFonts();
    QFont font(platform::fonts::kTahomaFamily, points);
    font.setBold(bold);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

// A button's own shortcut is replaced by the mnemonic of every new caption
// (QAbstractButton::setText), so a translated caption would drop the key.
void BindShortcut(QAbstractButton* button, const ItemLayout& layout, QWidget* scope,
                  std::function<bool()> shown) {
    if (layout.shortcut.empty()) return;
    // The scope owns the shortcut, and the default context limits it to the scope's active window.
    auto* shortcut = new QShortcut(ShortcutOf(layout), scope);
    // The button is the context object of the connection, so deleting it ends the connection and
    // the lambda cannot run on a dangling pointer.
    QObject::connect(shortcut, &QShortcut::activated, button, [button, shown = std::move(shown)] {
        if (button->isEnabled() && shown()) button->click();
    });
}

QWidget* CreateItem(const ItemLayout& layout, QWidget* parent) {
    QWidget* item = nullptr;
    switch (layout.kind) {
        case BarItemKind::StaticText:
            item = CreateStaticText(layout, parent);
            break;
        case BarItemKind::EditItem:
            item = new RibbonEditItem(layout, parent);
            break;
        case BarItemKind::LargeButton:
        case BarItemKind::SmallButton:
            item = new RibbonButton(layout, parent);
            break;
    }
    // Kept as a dynamic property, so it can be read from any of the widget kinds without a cast.
    item->setProperty("Tag", layout.tag);
    return item;
}

// Keeps the button's own hint in one property and the current reason in another; a non-empty
// reason means the button is held. Holding a button hinted "Start" for "Busy" stores both and
// shows "Busy"; releasing it shows "Start" again.
void ShowHold(QAbstractButton* button, const QString& why, bool enabled) {
    if (button == nullptr) return;
    static constexpr const char* kOwnHint = "ownHint";
    static constexpr const char* kHeldFor = "heldFor";
    const QString heldFor = button->property(kHeldFor).toString();
    if (why.isEmpty()) {
        // A button that was not held keeps its tooltip; only its enabled state changes.
        if (!heldFor.isEmpty()) {
            button->setToolTip(button->property(kOwnHint).toString());
            // An invalid QVariant removes the property, so the next hold saves the hint afresh.
            button->setProperty(kHeldFor, QVariant());
        }
        button->setEnabled(enabled);
        return;
    }
    // When the tooltip is still the previous reason, it is not saved, or a second hold with
    // another reason would replace the button's own hint with the first reason.
    if (heldFor.isEmpty() || button->toolTip() != heldFor)
        button->setProperty(kOwnHint, button->toolTip());
    button->setProperty(kHeldFor, why);
    button->setToolTip(why);
    // While a reason is given, the enabled argument has no effect.
    button->setEnabled(false);
}

}  // namespace ohmwise::control::ui
