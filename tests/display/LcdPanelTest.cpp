// The LCD panel renders the LCD model: one child per element, in place, in
// its face, and every refresh brings the children up to the model.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "decode/LcdModel.h"
#include "display/LcdFonts.h"
#include "display/LcdPanel.h"
#include "display/LinearGaugeView.h"
#include "display/SegmentLabel.h"
#include "tests/decode/DecodeFixture.h"

namespace ohmwise::display {
namespace {

using decode::LcdElementDesign;
using decode::LcdElementKind;
using decode::LcdModel;

std::string NameOf(const LcdElementDesign& design) {
    return std::string(design.name);
}

// The helpers and members are public because the check functions of the refresh cases are plain
// lambdas that reach them through a Panel reference.
class Panel : public ::testing::Test {
public:
    QWidget* Child(const std::string& name) const {
        // The search goes by object name through all descendants and gives null when there is
        // none, so a misspelt name shows up as a null pointer.
        return panel.findChild<QWidget*>(QString::fromStdString(name));
    }
    // Null also when the child exists but is no QLabel, as with the gauge.
    QLabel* Label(const std::string& name) const { return qobject_cast<QLabel*>(Child(name)); }

    // Labels whose widgets would show with the panel.
    std::set<std::string> ShownLabels() const {
        std::set<std::string> names;
        for (const LcdElementDesign& design : LcdModel::Elements()) {
            // isHidden tells whether the child itself was hidden. isVisible would be false for all
            // of them, since this panel is never shown.
            if (design.kind == LcdElementKind::Label && !Child(NameOf(design))->isHidden()) {
                names.insert(NameOf(design));
            }
        }
        return names;
    }

    // The order matters: the panel is built from the model, and members are destroyed in reverse,
    // so the panel goes first.
    LcdModel model;
    LcdPanel panel{model};
};

TEST_F(Panel, HoldsEveryElementByItsComponentNameAtItsDesignPlace) {
    EXPECT_EQ(panel.objectName(), "pnlLCD");
    EXPECT_EQ(panel.width(), LcdModel::kWidth);
    for (const LcdElementDesign& design : LcdModel::Elements()) {
        SCOPED_TRACE(NameOf(design));
        QWidget* child = Child(NameOf(design));
        ASSERT_NE(child, nullptr);
        // The lookup by element name and the Qt object name must lead to the same widget.
        EXPECT_EQ(child, panel.Element(design.name));
        EXPECT_EQ(child->pos(), QPoint(design.left, design.top));
        // Nothing is cut off by the panel's edges.
        EXPECT_TRUE(panel.rect().contains(child->geometry())) << child->geometry().right();
        // Holds in both directions: every label element is a QLabel, and no other element is one.
        EXPECT_EQ(qobject_cast<QLabel*>(child) != nullptr, design.kind == LcdElementKind::Label);
        // Only labels with a positive design width are held to their design size; the others get
        // no size check here.
        if (design.width > 0 && design.kind == LcdElementKind::Label) {
            EXPECT_EQ(child->size(), QSize(design.width, design.height));
        }
    }
    EXPECT_EQ(panel.Element("cht1"), panel.Gauge());
    // The panel's own name is not an element, and a name that is not found gives null.
    EXPECT_EQ(panel.Element("pnlLCD"), nullptr);
}

TEST_F(Panel, ShowsTheModelAsBuilt) {
    // Before any reset: the design state, with the picture hidden.
    EXPECT_TRUE(Child("imgFlash")->isHidden());
    EXPECT_TRUE(Child("lblSto")->isHidden());
    EXPECT_FALSE(Child("lblPower")->isHidden());
    EXPECT_EQ(Label("lblAuxUnit")->text(), "kHz");
    EXPECT_EQ(Label("lblRelTime")->text(), "H 00:54");
}

// The face expected of one element; the family is compared with the one the font system really
// picked.
struct FaceCase {
    const char* name;
    const char* family;
    int pixelSize;
    bool bold;
};

TEST_F(Panel, DrawsReadingsInTheSegmentFaceAndAnnunciatorsInTahoma) {
    const std::vector<FaceCase> cases{
        {"lblMainValue", kSegmentFamily, 53, false}, {"lblAuxValue", kSegmentFamily, 27, false},
        {"lblRelTime", kSegmentFamily, 13, false},   {"lblAuto", kTahomaFamily, 16, true},
        {"lblPeak", kTahomaFamily, 16, false},       {"lblRel", kTahomaFamily, 13, true},
        {"lbltempC", kTahomaFamily, 27, false},      {"lblHold", kTahomaFamily, 16, true}};
    for (const FaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QFont font = Child(c.name)->font();
        // The family as resolved on this machine, not only as asked for.
        EXPECT_EQ(QFontInfo(font).family(), c.family);
        // A font set in points would report -1 here, so this also requires sizes given in pixels,
        // which do not vary with the screen's resolution.
        EXPECT_EQ(font.pixelSize(), c.pixelSize);
        EXPECT_EQ(font.bold(), c.bold);
    }
}

TEST_F(Panel, HoldIsWhiteOnBlack) {
    const QPalette palette = Child("lblHold")->palette();
    EXPECT_EQ(palette.color(QPalette::Window), QColor(Qt::black));
    EXPECT_EQ(palette.color(QPalette::WindowText), QColor(Qt::white));
    // A child widget does not fill its background by default. Without this flag the black in the
    // palette would not be painted and the white text would stand on the panel's own colour.
    EXPECT_TRUE(Child("lblHold")->autoFillBackground());
}

TEST_F(Panel, NamesEveryElementForScreenReaders) {
    const std::vector<std::pair<const char*, const char*>> named{
        {"lblMainValue", "Main reading"},  {"lblAuto", "Auto range indicator"},
        {"lblHold", "Hold indicator"},     {"cht1", "Bar graph"},
        {"imgFlash", "Warning indicator"}, {"lblAuxValue", "Auxiliary reading"}};
    for (const auto& [name, accessible] : named) {
        EXPECT_EQ(Child(name)->accessibleName(), accessible) << name;
    }
    std::set<QString> names;
    for (const LcdElementDesign& design : LcdModel::Elements()) {
        const QString accessible = Child(NameOf(design))->accessibleName();
        EXPECT_FALSE(accessible.isEmpty()) << design.name;
        // insert reports false for a name already in the set. Two elements with one name could not
        // be told apart by ear.
        EXPECT_TRUE(names.insert(accessible).second) << "twice: " << accessible.toStdString();
    }
    // The name says what the element is and the description carries its current caption, here the
    // dashes of a fresh model.
    EXPECT_EQ(Child("lblMainValue")->accessibleDescription(), "-.----");
}

// One change to the model and what it must do to the widgets. The text in what also becomes the
// test's name, so it must stay unique once its punctuation is replaced.
struct RefreshCase {
    const char* what;
    std::function<void(LcdModel&)> change;
    std::function<void(Panel&)> check;
};

void PrintTo(const RefreshCase& c, std::ostream* os) {
    *os << c.what;
}

// Panel is already a Test, so only the parameter interface is added; TestWithParam would bring in
// a second Test base.
class PanelRefresh : public Panel, public ::testing::WithParamInterface<RefreshCase> {};

// The panel follows the model by itself: no Refresh call from outside.
TEST_P(PanelRefresh, CopiesTheChangeIntoTheChildren) {
    // The reset gives each case the same start: of the labels only lblMainValue is shown, and the
    // bar graph with it. Showing lblAuto or hiding lblMainValue is therefore a real change.
    model.ResetLcd();
    GetParam().change(model);
    GetParam().check(*this);
    // Refresh returns whether it had anything to copy. False here means the change had already
    // arrived through the model's own notice.
    EXPECT_FALSE(panel.Refresh());  // nothing left to copy
}

INSTANTIATE_TEST_SUITE_P(
    Changes, PanelRefresh,
    ::testing::Values(
        RefreshCase{"shown", [](LcdModel& m) { m.lblAuto.SetVisible(true); },
                    [](Panel& p) { EXPECT_FALSE(p.Child("lblAuto")->isHidden()); }},
        RefreshCase{"hidden", [](LcdModel& m) { m.lblMainValue.SetVisible(false); },
                    [](Panel& p) { EXPECT_TRUE(p.Child("lblMainValue")->isHidden()); }},
        RefreshCase{"caption and its accessible value",
                    [](LcdModel& m) { m.lblMainValue.SetCaption("1.250"); },
                    [](Panel& p) {
                        EXPECT_EQ(p.Label("lblMainValue")->text(), "1.250");
                        // Caption and description must change together, or a screen reader would
                        // go on reading the old value.
                        EXPECT_EQ(p.Child("lblMainValue")->accessibleDescription(), "1.250");
                    }},
        RefreshCase{"caption that is no symbol",
                    [](LcdModel& m) { m.lblMainUnitA.SetCaption("KΩ"); },
                    [](Panel& p) { EXPECT_EQ(p.Label("lblMainUnitA")->text(), "KΩ"); }},
        RefreshCase{"left edge moves, top stays",
                    [](LcdModel& m) { m.lblMainUnitA.SetLeft(LcdModel::kWidth / 2); },
                    [](Panel& p) { EXPECT_EQ(p.Child("lblMainUnitA")->pos(), QPoint(250, 57)); }},
        RefreshCase{"left edge after the value",
                    [](LcdModel& m) { m.lblMainUnitA.SetLeft(m.lblMainValue.Right()); },
                    [](Panel& p) { EXPECT_EQ(p.Child("lblMainUnitA")->x(), 349); }},
        RefreshCase{"a caption sized to its text grows with it",
                    [](LcdModel& m) { m.lblMainUnitB.SetCaption("AC+DC"); },
                    [](Panel& p) {
                        QLabel* label = p.Label("lblMainUnitB");
                        // At least the width of the text, since a label may add margins of its
                        // own.
                        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance("AC+DC"));
                    }},
        RefreshCase{"warning picture", [](LcdModel& m) { m.imgFlash.SetVisible(true); },
                    [](Panel& p) { EXPECT_FALSE(p.Child("imgFlash")->isHidden()); }},
        RefreshCase{"bar graph hidden", [](LcdModel& m) { m.cht1.SetVisible(false); },
                    [](Panel& p) { EXPECT_TRUE(p.Child("cht1")->isHidden()); }},
        RefreshCase{"gauge",
                    [](LcdModel& m) {
                        m.Series1.SetScale(-6, 6);
                        m.Series1.SetRedBand(0, 1.25);
                        m.Series1.SetMajorStep(3);
                    },
                    [](Panel& p) {
                        EXPECT_EQ(p.panel.Gauge()->State().minimum, -6);
                        EXPECT_EQ(p.panel.Gauge()->State().redEnd, 1.25);
                        // From -6 to 6 by 3 the ticks are -6, -3, 0, 3 and 6. The count shows that
                        // the new ends and the new step both reached the scale.
                        EXPECT_EQ(p.panel.Gauge()->Scale().MajorTicks().size(), 5u);
                    }},
        RefreshCase{"relative time", [](LcdModel& m) { m.ShowRelTime(125); },
                    [](Panel& p) {
                        // 125 seconds are 2 * 60 + 5. Both numbers are padded with a space to two
                        // places or left bare, never with a zero: "2: 5", not "2:05".
                        EXPECT_EQ(p.Label("lblRelTime")->text(), "H 2: 5");
                        EXPECT_FALSE(p.Child("lblRelTime")->isHidden());
                    }}),
    [](const auto& info) {
        std::string name = info.param.what;
        for (char& c : name) {
            // Test names may hold only letters, digits and underscores, so "warning picture"
            // becomes warning_picture. The cast is needed because isalnum is undefined for
            // negative char values.
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    });

TEST_F(Panel, RefreshesOnlyWhenTheModelChanged) {
    // False from the first call on, so a caller need not refresh a new panel before using it.
    EXPECT_FALSE(panel.Refresh());  // the constructor rendered it
    model.lblPeak.SetVisible(true);
    EXPECT_FALSE(Child("lblPeak")->isHidden());  // followed at once
    EXPECT_FALSE(panel.Refresh());
    // Setting the value it already has must not count as a change, or each repeated reading would
    // cause needless work.
    model.lblPeak.SetVisible(true);  // no change, no new version
    EXPECT_FALSE(panel.Refresh());
}

TEST(PanelLifetime, ThePanelMayGoBeforeTheModel) {
    LcdModel model;
    auto panel = std::make_unique<LcdPanel>(model);
    // The model outlives its panel here, so the panel has to withdraw from the model's notices
    // when it is destroyed. Otherwise the changes below would call into freed memory.
    panel.reset();
    model.ResetLcd();
    model.lblMainValue.SetCaption("1.2345");  // reaches no panel
    EXPECT_EQ(model.lblMainValue.Caption(), "1.2345");
}

TEST(PanelLifetime, TheModelMayGoBeforeThePanel) {
    auto model = std::make_unique<LcdModel>();
    LcdPanel panel(*model);
    model->lblMainValue.SetCaption("7.0000");
    // The opposite order: the panel holds on to a model that is gone and must notice this before
    // it reads anything from it.
    model.reset();
    EXPECT_FALSE(panel.Refresh());  // touches no freed model
    auto* shown = panel.findChild<QLabel*>("lblMainValue");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text(), "7.0000");  // keeps what it last showed
}

TEST_F(Panel, ResetShowsTheDashesAndTheBarGraphOnly) {
    model.ResetLcd();
    panel.Refresh();
    // Comparing the whole set also catches a label that stays on by mistake, not just one that is
    // missing.
    EXPECT_EQ(ShownLabels(), std::set<std::string>{"lblMainValue"});
    EXPECT_EQ(Label("lblMainValue")->text(), "-.----");
    EXPECT_FALSE(Child("cht1")->isHidden());
    EXPECT_TRUE(Child("imgFlash")->isHidden());

    // Nothing dark is painted outside the reading and the bar graph.
    const QImage image = panel.grab().toImage();
    // Child geometry is in the panel's coordinates, which match the image's pixels at a device
    // pixel ratio of 1.
    const QRect value = Child("lblMainValue")->geometry();
    const QRect chart = Child("cht1")->geometry();
    int inkInValue = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Only pixels darker than a grey of 100 count as ink, so the background and the pale
            // edges of smoothed text are passed over.
            if (qGray(image.pixel(x, y)) >= 100) continue;
            if (value.contains(x, y)) {
                ++inkInValue;
            } else {
                ASSERT_TRUE(chart.contains(x, y)) << "ink at " << x << "," << y;
            }
        }
    }
    // Without this, a panel that painted nothing at all would pass the loop above.
    EXPECT_GT(inkInValue, 0);
}

// The relative-mode triangle stays readable next to a long coupling text.
TEST_F(Panel, RelativeMarkKeepsClearOfTheCouplingText) {
    // Both labels must be shown: the end of this test has the mark give way only while the
    // coupling text is visible.
    model.lblRel.SetVisible(true);
    model.lblMainUnitB.SetVisible(true);
    for (const char* coupling : {"AC+DC", "DIODE"}) {
        model.lblMainUnitB.SetCaption(coupling);
        panel.Refresh();
        // QRect's right edge is the last column inside it, so a greater x means that the two share
        // no column.
        EXPECT_GT(Child("lblRel")->x(), Child("lblMainUnitB")->geometry().right()) << coupling;
    }
    model.lblMainUnitB.SetCaption("DC");
    panel.Refresh();
    // The move is not lasting: with a short text the mark returns to 193.
    EXPECT_EQ(Child("lblRel")->x(), 193);
    model.lblMainUnitB.SetCaption("AC+DC");
    // A hidden text takes up no room, however long its caption, so the mark goes back again.
    model.lblMainUnitB.SetVisible(false);
    panel.Refresh();
    EXPECT_EQ(Child("lblRel")->x(), 193);
}

// Readings of any length stay whole inside the reading's box.
TEST_F(Panel, FitsEveryReadingIntoItsBox) {
    // The cast is unchecked and relies on the panel building the main reading as a SegmentLabel;
    // FittedFont is needed to see the size really used for painting.
    auto* value = static_cast<SegmentLabel*>(Child("lblMainValue"));
    for (const char* caption : {"1.250", "-600.0", "-.----", "0.333333343267441", "1,250", "-INF",
                                "LEAD", "-1.0000E+15"}) {
        SCOPED_TRACE(caption);
        model.lblMainValue.SetCaption(caption);
        panel.Refresh();
        const QFontMetrics metrics(value->FittedFont());
        EXPECT_LE(metrics.horizontalAdvance(caption), value->width());
        // Both numbers are distances below the baseline. The ink of a glyph may reach lower than
        // the font's stated descent, so the larger one counts.
        const int inkBottom =
            std::max(metrics.descent(), metrics.tightBoundingRect(caption).bottom());
        // Ascent above the baseline plus ink below it is the full height the reading needs.
        EXPECT_LE(metrics.ascent() + inkBottom, value->height());
    }
    // A reading that fits is not made smaller than it has to be.
    model.lblMainValue.SetCaption("1.250");
    panel.Refresh();
    // Short readings must fill the height to within two pixels, so a font small enough for every
    // caption would fail.
    EXPECT_GE(value->FittedFont().pixelSize(), value->height() - 2);
    // A caption fitted before is fitted again to a smaller box.
    value->resize(value->width() / 2, value->height());
    EXPECT_LE(QFontMetrics(value->FittedFont()).horizontalAdvance("1.250"), value->width());
}

// What the decoders make of a reading, on the panel.
class PanelFromReadings : public decode::testing::DecodeTest {
protected:
    std::set<std::string> ShownLabels() const {
        std::set<std::string> names;
        for (const LcdElementDesign& design : LcdModel::Elements()) {
            QWidget* child = panel.Element(design.name);
            if (design.kind == LcdElementKind::Label && !child->isHidden()) {
                names.insert(NameOf(design));
            }
        }
        return names;
    }
    QString Text(std::string_view name) const {
        // The cast is unchecked, so only names of label elements may be passed.
        return static_cast<QLabel*>(panel.Element(name))->text();
    }

    LcdPanel panel{lcd};
};

TEST_F(PanelFromReadings, AutoRangedVoltage) {
    decode::testing::Reading reading;
    // The bar value is set apart from the main value; it becomes the end of the red band checked
    // below.
    reading.bar = 1.25f;
    FeedLive(reading);
    panel.Refresh();
    EXPECT_EQ(ShownLabels(),
              (std::set<std::string>{"lblAuto", "lblMainUnitA", "lblMainUnitB", "lblMainValue"}));
    EXPECT_EQ(Text("lblMainValue"), "1.250");
    EXPECT_EQ(Text("lblMainUnitA"), "V");
    EXPECT_EQ(Text("lblMainUnitB"), "DC");
    EXPECT_EQ(panel.Element("lblMainUnitA")->x(), 280);
    EXPECT_FALSE(panel.Element("cht1")->isHidden());
    EXPECT_EQ(panel.Gauge()->State().minimum, -6);
    EXPECT_EQ(panel.Gauge()->State().maximum, 6);
    EXPECT_EQ(panel.Gauge()->State().redEnd, 1.25);
}

TEST_F(PanelFromReadings, AlternatingWithAuxiliaryFrequencyAndHold) {
    decode::testing::Reading reading;
    reading.statusA = 0x80;  // hold
    reading.measure = 3;
    reading.mainUnit = 1;
    // The nearest float to 229.4 is about 229.39999, so the caption must come from rounding to the
    // shown decimals.
    reading.main = 229.4f;
    reading.mainFormat = 0x10;
    reading.aux = decode::testing::Reading::Aux{50.02f, 0x20, 18};
    FeedLive(reading);
    panel.Refresh();
    EXPECT_EQ(ShownLabels(),
              (std::set<std::string>{"lblAuto", "lblHold", "lblAuxValue", "lblAuxUnit",
                                     "lblMainUnitA", "lblMainUnitB", "lblMainValue"}));
    EXPECT_EQ(Text("lblMainValue"), "229.4");
    EXPECT_EQ(Text("lblAuxValue"), "50.02");
    EXPECT_EQ(Text("lblAuxUnit"), "Hz");
    EXPECT_EQ(Text("lblMainUnitB"), "AC");
    EXPECT_TRUE(panel.Element("cht1")->isHidden());
}

// Counts paint events of a widget and all of its children.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget& root) {
        root.installEventFilter(this);
        for (QWidget* child : root.findChildren<QWidget*>()) child->installEventFilter(this);
    }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        // False passes the event on, so the widgets still paint while they are counted.
        return false;
    }
};

// Lets the event loop paint what is pending.
void Settle(int milliseconds) {
    // Keeps polling for the whole time instead of stopping at the first idle moment, so that
    // updates which arrive a little later are painted too.
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < milliseconds) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The meter repeats a steady reading ten times a second: a reading that
// changes nothing on the panel paints nothing; one that changes the value
// paints.
TEST_F(PanelFromReadings, AReadingThatChangesNothingPaintsNothing) {
    // A hidden widget gets no paint events, so without this the count of zero would prove nothing.
    panel.show();
    decode::testing::Reading reading;
    reading.bar = 1.25f;
    FeedLive(reading);
    // The paints of showing the panel and of the first reading must be over before the counter is
    // installed, or they would be counted as repeats.
    Settle(100);
    PaintCounter counter(panel);
    for (int repeat = 0; repeat < 3; ++repeat) {
        FeedLive(reading);
        Settle(20);
    }
    EXPECT_EQ(counter.paints, 0);

    reading.main = 1.5f;
    reading.bar = 1.5f;
    FeedLive(reading);
    Settle(50);
    // Shows that the counter works, and so that the zero above was not just a deaf filter.
    EXPECT_GT(counter.paints, 0);
}

TEST_F(PanelFromReadings, UnitLabelFollowsTheUnit) {
    // Measure, unit, expected text and expected left edge. All rows go through one panel, so the
    // last also proves that the label comes back from 349 to 280.
    const std::vector<std::tuple<uint8_t, uint8_t, const char*, int>> cases{
        {10, 16, "KΩ", 250},  // half the panel
        {11, 23, "uF", 349},  // after the value
        {2, 0, "V", 280},
    };
    for (const auto& [measure, unit, caption, left] : cases) {
        decode::testing::Reading reading;
        reading.measure = measure;
        reading.mainUnit = unit;
        FeedLive(reading);
        panel.Refresh();
        EXPECT_EQ(Text("lblMainUnitA"), caption);
        EXPECT_EQ(panel.Element("lblMainUnitA")->x(), left) << caption;
    }
}

TEST_F(PanelFromReadings, NonContactVoltageLeavesOnlyTheWarning) {
    decode::testing::Reading reading;
    reading.bar = 1.0f;
    reading.statusB = 0x02;  // warning
    FeedLive(reading);
    // The first reading fills the panel with labels and a bar; the second must clear them. Feeding
    // only the second could not show whether old labels are left behind.
    reading.measure = 26;
    FeedLive(reading);
    panel.Refresh();
    EXPECT_TRUE(ShownLabels().empty());
    EXPECT_TRUE(panel.Element("cht1")->isHidden());
    EXPECT_FALSE(panel.Element("imgFlash")->isHidden());
}

}  // namespace
}  // namespace ohmwise::display
