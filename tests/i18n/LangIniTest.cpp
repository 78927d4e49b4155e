#include <gtest/gtest.h>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <filesystem>
#include <ostream>
#include <string>

#include "i18n/uLangIni.h"
#include "tests/platform/ini/IniTestFiles.h"

// Readable failure messages.
void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace ohmwise::i18n {
namespace {

namespace fs = std::filesystem;
using testfiles::AgeFile;
using testfiles::TempDir;
using testfiles::WriteBytes;

// Stand-ins for the kinds of component a window holds.

// A button or label: caption and hint.
class CaptionedComponent : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString text MEMBER text_)
    Q_PROPERTY(QString toolTip MEMBER toolTip_)
public:
    using QObject::QObject;
    QString text_, toolTip_;
};

// A group box: its caption is a title.
class TitledComponent : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title MEMBER title_)
    Q_PROPERTY(QString toolTip MEMBER toolTip_)
public:
    using QObject::QObject;
    QString title_, toolTip_;
};

// An edit: a hint but no caption.
class HintedComponent : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString toolTip MEMBER toolTip_)
public:
    using QObject::QObject;
    QString toolTip_;
};

// With both properties declared, text counts as the caption and title must stay as designed.
class TextAndTitleComponent : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString text MEMBER text_)
    Q_PROPERTY(QString title MEMBER title_)
public:
    using QObject::QObject;
    QString text_, title_;
};

// A caption that can only be read.
class FixedCaptionComponent : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString text READ text)
    Q_PROPERTY(QString toolTip MEMBER toolTip_)
public:
    using QObject::QObject;
    // The property has no WRITE part, so setting text fails and only the hint can change.
    QString text() const { return QStringLiteral("fixed"); }
    QString toolTip_;
};

// Creates a named child of parent, which then owns and deletes it. Qt lists children in order of
// creation, so the order of the Make calls fixes the order of a walk. The designed text goes into
// whichever of text_ and title_ the class has, into both if it has both, and is dropped if it has
// neither.
template <typename T>
T* Make(QObject* parent, const char* name, const QString& designed = {}) {
    auto* component = new T(parent);
    component->setObjectName(QString::fromLatin1(name));
    if constexpr (requires { component->text_; }) component->text_ = designed;
    if constexpr (requires { component->title_; }) component->title_ = designed;
    return component;
}

// The language file's bytes as UTF-16LE with its byte-order mark.
std::string Utf16LeBytes(const QString& text) {
    // After the mark FF FE each UTF-16 unit is written low byte first: '[' (U+005B) becomes 5B 00
    // and Н (U+041D) becomes 1D 04. Because of the zero bytes the result must be passed on with
    // its length, not as a C string.
    std::string bytes = "\xFF\xFE";
    for (const QChar c : text) {
        bytes += static_cast<char>(c.unicode() & 0xFF);
        bytes += static_cast<char>(c.unicode() >> 8);
    }
    return bytes;
}

// Covers the forms a value can take: bare, in double or single quotes, with blanks around it, and
// empty. The key SetSetParameterFrm names the window itself, while plain and fixed match
// components that can show nothing, or only a hint.
const char kLanguageFile[] =
    "[SetSetParameterFrm]\n"
    "SetSetParameterFrm=Окно\n"
    "grp1=\"Автосохранение\"\n"
    "chk1 =   Пропускать повторы   \n"
    "edtInterVal=от 1 до 240 секунд\n"
    "lbl3=\n"
    "SpeedButton1='Синхронизация'\n"
    "plain=nothing to show it on\n"
    "fixed=Новый\n"
    "\n"
    "[Text]\n"
    "Message1=Нет связи\n";

QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

class LangIniTest : public ::testing::Test {
protected:
    QString FileName() const { return QString::fromStdString((dir_ / "ru_RU.ini").string()); }
    void WriteLanguageFile(std::string_view bytes) const { WriteBytes(dir_ / "ru_RU.ini", bytes); }

    // gtest builds a new fixture for each test, so a language file exists only where the test
    // itself writes one.
    TempDir dir_;
};

TEST_F(LangIniTest, LooksUpSectionAndKey) {
    WriteLanguageFile(kLanguageFile);
    const TLangIniObj translator(FileName());
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    // Section and key match without regard to case, and quotes and surrounding blanks are taken
    // off the value. A key is found only in its own section: Message1 is in Text, not in
    // SetSetParameterFrm. An absent key (lbl1) and an empty value (lbl3) both give an empty
    // string, so a caller cannot tell them apart.
    const Case cases[] = {
        {"Text", "Message1", "Нет связи"},
        {"TEXT", "message1", "Нет связи"},
        {"SetSetParameterFrm", "grp1", "Автосохранение"},
        {"setsetparameterfrm", "CHK1", "Пропускать повторы"},
        {"SetSetParameterFrm", "SpeedButton1", "Синхронизация"},
        {"SetSetParameterFrm", "lbl3", ""},
        {"SetSetParameterFrm", "lbl1", ""},
        {"SetSetParameterFrm", "Message1", ""},
        {"MainFrm", "btnConn", ""},
        {"", "Message1", ""},
        {"Text", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(translator.GetTranslateStr(Q(c.section), Q(c.key)), Q(c.expected))
            << c.section << "/" << c.key;
    }
}

TEST_F(LangIniTest, MissingFileTranslatesNothingAndIsNotCreated) {
    // The language file may be absent: the object keeps the name, lookups give an empty text, and
    // neither step may create the file.
    const TLangIniObj translator(FileName());
    EXPECT_EQ(translator.FLangIniFileName, FileName());
    EXPECT_EQ(translator.GetTranslateStr(Q("Text"), Q("Message1")), QString());
    EXPECT_FALSE(fs::exists(dir_ / "ru_RU.ini"));
}

TEST_F(LangIniTest, ReadsAUtf16LeLanguageFile) {
    WriteLanguageFile(Utf16LeBytes(Q(kLanguageFile)));
    const TLangIniObj translator(FileName());
    EXPECT_EQ(translator.GetTranslateStr(Q("Text"), Q("Message1")), Q("Нет связи"));
    EXPECT_EQ(translator.GetTranslateStr(Q("SetSetParameterFrm"), Q("grp1")), Q("Автосохранение"));
}

TEST_F(LangIniTest, ComponentFormUsesObjectNames) {
    WriteLanguageFile(kLanguageFile);
    const TLangIniObj translator(FileName());
    QObject window;
    window.setObjectName("SetSetParameterFrm");
    QObject component;
    component.setObjectName("grp1");
    EXPECT_EQ(translator.GetTranslateStr(&window, &component), Q("Автосохранение"));
    // Without an object name there is no key to look up. Like a null window or a null component,
    // this gives an empty text.
    QObject unnamed;
    EXPECT_EQ(translator.GetTranslateStr(&window, &unnamed), QString());
    EXPECT_EQ(translator.GetTranslateStr(nullptr, &component), QString());
    EXPECT_EQ(translator.GetTranslateStr(&window, nullptr), QString());
}

QStringList Names(const QList<QObject*>& objects) {
    QStringList names;
    for (const QObject* object : objects) names << object->objectName();
    return names;
}

TEST(CollectComponents, DepthFirstInChildOrderWithoutTheOwner) {
    QObject owner;
    owner.setObjectName("owner");
    QObject* a = Make<QObject>(&owner, "a");
    QObject* a1 = Make<QObject>(a, "a1");
    Make<QObject>(a1, "a11");
    Make<QObject>(a1, "a12");
    Make<QObject>(a, "a2");
    QObject* b = Make<QObject>(&owner, "b");
    Make<QObject>(b, "b1");
    Make<QObject>(&owner, "c");
    // A parent comes before its children, and a whole branch before the next sibling: a11 and a12
    // stand between a1 and a2.
    EXPECT_EQ(Names(CollectComponents(&owner)),
              (QStringList{"a", "a1", "a11", "a12", "a2", "b", "b1", "c"}));
    EXPECT_EQ(Names(CollectComponents(a1)), (QStringList{"a11", "a12"}));
    EXPECT_TRUE(CollectComponents(b->children().first()).isEmpty());
    EXPECT_TRUE(CollectComponents(nullptr).isEmpty());
}

TEST(ApplyText, SetsTheCaptionAndTheHintThatTheClassDeclares) {
    QObject owner;
    auto* button = Make<CaptionedComponent>(&owner, "btnConn", "Conn");
    auto* group = Make<TitledComponent>(&owner, "grp1", "Option");
    auto* edit = Make<HintedComponent>(&owner, "edtInterVal");
    auto* both = Make<TextAndTitleComponent>(&owner, "both", "designed");
    auto* fixed = Make<FixedCaptionComponent>(&owner, "fixed");
    QObject* plain = Make<QObject>(&owner, "plain");
    for (QObject* component : CollectComponents(&owner)) ApplyText(component, "new");

    EXPECT_EQ(button->text_, "new");
    EXPECT_EQ(button->toolTip_, "new");
    EXPECT_EQ(group->title_, "new");
    EXPECT_EQ(group->toolTip_, "new");
    EXPECT_EQ(edit->toolTip_, "new");
    // The title is a fallback for classes without a text property, so it changes in the group box
    // but not here.
    EXPECT_EQ(both->text_, "new");
    EXPECT_EQ(both->title_, "designed");
    EXPECT_EQ(fixed->text(), "fixed");
    EXPECT_EQ(fixed->toolTip_, "new");
    // QObject::setProperty adds a dynamic property when the class declares none of that name. A
    // name in this list would mean that a text was set on a component that cannot show it.
    for (QObject* component : CollectComponents(&owner)) {
        EXPECT_TRUE(component->dynamicPropertyNames().isEmpty())
            << component->objectName().toStdString();
    }
    EXPECT_FALSE(plain->property("text").isValid());
    ApplyText(nullptr, "new");
}

// The parameter dialog as the language file sees it.
struct ParameterDialog {
    // chk1, lbl1, edtInterVal and lbl3 sit inside group boxes, so a walk over the window's direct
    // children alone would miss them.
    ParameterDialog() {
        window.setObjectName("SetSetParameterFrm");
        window.title_ = "Setting Parameter...";
        grp2 = Make<TitledComponent>(&window, "grp2", "Option");
        chk1 = Make<CaptionedComponent>(grp2, "chk1", "Skip Repeat Reading");
        grp1 = Make<TitledComponent>(&window, "grp1", "Auto Save Data Setting of Device");
        lbl1 = Make<CaptionedComponent>(grp1, "lbl1", "Interval Second");
        edtInterVal = Make<HintedComponent>(grp1, "edtInterVal");
        edtInterVal->toolTip_ = "1 to 240 second between";
        lbl3 = Make<CaptionedComponent>(grp1, "lbl3", "1 to 240 second");
        SpeedButton1 =
            Make<CaptionedComponent>(&window, "SpeedButton1", "Synchronization DateTime");
        plain = Make<QObject>(&window, "plain");
        fixed = Make<FixedCaptionComponent>(&window, "fixed");
    }

    // Every text the walk may change, in one list.
    QStringList Texts() const {
        return {window.title_,  window.toolTip_,     grp2->title_,           grp2->toolTip_,
                chk1->text_,    chk1->toolTip_,      grp1->title_,           grp1->toolTip_,
                lbl1->text_,    lbl1->toolTip_,      edtInterVal->toolTip_,  lbl3->text_,
                lbl3->toolTip_, SpeedButton1->text_, SpeedButton1->toolTip_, fixed->toolTip_};
    }

    // Parent of all the components below, directly or through a group box. It deletes them, so the
    // plain pointers are valid only as long as this struct lives.
    TitledComponent window;
    TitledComponent *grp2, *grp1;
    CaptionedComponent *chk1, *lbl1, *lbl3, *SpeedButton1;
    HintedComponent* edtInterVal;
    FixedCaptionComponent* fixed;
    QObject* plain;
};

TEST_F(LangIniTest, TranslateFormGivesEachComponentItsText) {
    WriteLanguageFile(kLanguageFile);
    const TLangIniObj translator(FileName());
    ParameterDialog dialog;
    TranslateForm(&dialog.window, translator);

    EXPECT_EQ(dialog.chk1->text_, Q("Пропускать повторы"));
    EXPECT_EQ(dialog.chk1->toolTip_, Q("Пропускать повторы"));
    EXPECT_EQ(dialog.grp1->title_, Q("Автосохранение"));
    EXPECT_EQ(dialog.edtInterVal->toolTip_, Q("от 1 до 240 секунд"));
    EXPECT_EQ(dialog.SpeedButton1->text_, Q("Синхронизация"));
    EXPECT_EQ(dialog.SpeedButton1->toolTip_, Q("Синхронизация"));
    EXPECT_EQ(dialog.fixed->toolTip_, Q("Новый"));
    // No key, or an empty value: the designed texts stay.
    EXPECT_EQ(dialog.grp2->title_, "Option");
    EXPECT_EQ(dialog.lbl1->text_, "Interval Second");
    EXPECT_EQ(dialog.lbl3->text_, "1 to 240 second");
    EXPECT_EQ(dialog.lbl3->toolTip_, "");
    // The window's own caption is not part of the walk.
    EXPECT_EQ(dialog.window.title_, "Setting Parameter...");
    EXPECT_TRUE(dialog.plain->dynamicPropertyNames().isEmpty());
}

TEST_F(LangIniTest, TranslatingTwiceGivesTheSameTexts) {
    WriteLanguageFile(kLanguageFile);
    const TLangIniObj translator(FileName());
    ParameterDialog dialog;
    TranslateForm(&dialog.window, translator);
    const QStringList once = dialog.Texts();
    // The second walk meets texts that are already translated. The result stays the same because
    // the keys are object names, not the texts on display.
    TranslateForm(&dialog.window, translator);
    EXPECT_EQ(dialog.Texts(), once);

    ParameterDialog reopened;
    TranslateForm(&reopened.window, translator);
    EXPECT_EQ(reopened.Texts(), once);
}

TEST_F(LangIniTest, EveryWalkReadsTheFileAsItIsNow) {
    // Made before the file exists and used for both walks: what the first walk found, with the
    // file missing, must not be kept for the second.
    const TLangIniObj translator(FileName());
    ParameterDialog before;
    TranslateForm(&before.window, translator);
    EXPECT_EQ(before.Texts(), ParameterDialog().Texts());

    WriteLanguageFile("[SetSetParameterFrm]\nlbl1=Интервал\n");
    ParameterDialog after;
    TranslateForm(&after.window, translator);
    EXPECT_EQ(after.lbl1->text_, Q("Интервал"));
}

// Neither a null window nor a translator without a language file is an error; the designed texts
// stay.
TEST(TranslateForm, NoWindowOrNoFileChangesNothing) {
    const TLangIniObj translator(QString{});
    TranslateForm(nullptr, translator);
    QObject window;
    window.setObjectName("MainFrm");
    auto* button = Make<CaptionedComponent>(&window, "btnConn", "Conn");
    TranslateForm(&window, translator);
    EXPECT_EQ(button->text_, "Conn");
    EXPECT_EQ(button->toolTip_, "");
}

// A window of many components used to open and parse the language file once
// per component; a large file then kept the main window from appearing.
TEST_F(LangIniTest, AWindowIsTranslatedFromOneReadOfTheFile) {
    constexpr int kComponents = 213;
    std::string file = "[Big]\n";
    QObject window;
    window.setObjectName("Big");
    for (int i = 0; i < kComponents; ++i) {
        auto* component = new CaptionedComponent(&window);
        component->setObjectName(QString("c%1").arg(i));
        file += "c" + std::to_string(i) + "=text " + std::to_string(i) + "\n";
    }
    WriteLanguageFile(file);
    AgeFile(dir_ / "ru_RU.ini");
    const TLangIniObj translator(FileName());
    // The counters are running totals, so the test compares two snapshots. This one is taken after
    // the translator is built, so only the walks count: one read and one parse for both together,
    // not 213 for each.
    const auto before = platform::ini::CurrentIniFileCounters();
    TranslateForm(&window, translator);
    TranslateForm(&window, translator);
    const auto after = platform::ini::CurrentIniFileCounters();
    EXPECT_EQ(after.reads - before.reads, 1u);
    EXPECT_EQ(after.parses - before.parses, 1u);
    // The names run from c0 to c212, so the text of c212 shows that the walk got to the last
    // component.
    const auto* last = window.findChild<CaptionedComponent*>("c212");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->text_, "text 212");
}

}  // namespace
}  // namespace ohmwise::i18n

#include "LangIniTest.moc"
