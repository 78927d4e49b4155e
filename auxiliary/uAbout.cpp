/*
 * Builds the about dialog in its constructor: a sunken panel with the picture on the left and
 * three lines of text beside it, above an OK button. The picture is painted at run time, so no
 * image file is needed. The widgets belong to the dialog through their parents, and Qt deletes
 * them with it.
 */
#include "auxiliary/uAbout.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace ohmwise::auxiliary {
namespace {

// The shapes in ProgramPicture have fixed pixel positions for this size; the case spans 12 to 52
// across and 2 to 62 down. Another size would crop the meter or leave it off centre, not scale it.
constexpr int kPictureSize = 64;

// A handheld meter: case, LCD with a reading, dial.
QPixmap ProgramPicture() {
    QPixmap picture(kPictureSize, kPictureSize);
    // A new pixmap holds undefined pixels; the clear fill lets the dialog show around the case.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x33, 0x33, 0x33), 2));
    painter.setBrush(QColor(0xF2, 0xB1, 0x34));
    painter.drawRoundedRect(QRectF(12, 2, 40, 60), 6, 6);
    painter.setBrush(QColor(0xC8, 0xD8, 0xB0));
    painter.drawRect(QRectF(17, 8, 30, 16));
    painter.setFont(QFont("Sans", 7, QFont::Bold));
    // Text is drawn with the pen, still the dark outline colour, and not with the brush that
    // filled the LCD.
    painter.drawText(QRectF(17, 8, 30, 16), Qt::AlignCenter, "8.88");
    painter.setBrush(QColor(0x44, 0x44, 0x44));
    painter.drawEllipse(QPointF(32, 42), 10, 10);
    painter.setPen(QPen(Qt::white, 2));
    // The pointer runs from the dial's centre 6 pixels right and 6 up, about 8.5 long, and so
    // stays inside the radius of 10.
    painter.drawLine(QPointF(32, 42), QPointF(38, 36));
    return picture;
}

}  // namespace

TAboutFrm::TAboutFrm(QWidget* parent) : QDialog(parent) {
    setObjectName("AboutFrm");
    setWindowTitle("About...");
    auto* column = new QVBoxLayout(this);

    auto* panel = new QFrame(this);
    panel->setObjectName("Panel1");
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Sunken);
    auto* grid = new QGridLayout(panel);
    auto* picture = new QLabel(panel);
    picture->setObjectName("ProgramIcon");
    picture->setPixmap(ProgramPicture());
    // Spans the three text rows in column 0.
    grid->addWidget(picture, 0, 0, 3, 1, Qt::AlignTop);
    auto* product = new QLabel("Ohmwise — console for handheld digital multimeters", panel);
    product->setObjectName("ProductName");
    grid->addWidget(product, 0, 1);
    // The one label kept in a member, so that other code can set its text after construction.
    lblVersion = new QLabel("1.0.0.0", panel);
    lblVersion->setObjectName("lblVersion");
    grid->addWidget(lblVersion, 1, 1);
    auto* maker = new QLabel("Made by the Ohmwise developers", panel);
    maker->setObjectName("Copyright");
    grid->addWidget(maker, 2, 1);
    column->addWidget(panel);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("OKButton");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    column->addWidget(buttons);
}

}  // namespace ohmwise::auxiliary
