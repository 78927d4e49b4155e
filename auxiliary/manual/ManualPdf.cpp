// Turns the user manual's Markdown chapters into one PDF with Qt alone:
// QTextDocument reads the Markdown, QPdfWriter lays out the pages.
//   ohmwise_manual_pdf [--pictures FOLDER] OUTPUT.pdf CHAPTER.md...
// Each chapter starts on a new page; pictures are scaled to the text width
// and resolved against FOLDER first (the screenshots the build takes of the
// running demo), then against the folder of the chapters.
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QUrl>
#include <algorithm>
#include <cstdio>

namespace {

// The text width of an A4 page with the margins below, in the document's
// units (1/96 inch), less a little room.
constexpr double kMaxPictureWidth = 600;
// A4 is 210 mm wide, so two 20 mm margins leave 170 mm, about 642 units of 1/96 inch. The picture
// limit of 600 has to stay below that when the margin changes.
constexpr double kMarginMm = 20;

// Appends the chapters in the given order. The two line breaks after each one end its last
// paragraph, which would otherwise run into the next chapter's first line. On failure the chapters
// read so far remain in the output string.
bool ReadChapters(const QStringList& paths, QString* markdown) {
    for (const QString& path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "ohmwise_manual_pdf: cannot read %s\n", qPrintable(path));
            return false;
        }
        *markdown += QString::fromUtf8(file.readAll()) + "\n\n";
    }
    return true;
}

// Finds chapters by their level 1 headings, not by file: a file with two such headings gets a
// break at both, and one without any flows on from the text before it. The first heading gets no
// break, as nothing has to be pushed off its page.
void BreakPageBeforeChapters(QTextDocument& document) {
    bool first = true;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() != 1) continue;
        if (first) {
            first = false;
            continue;
        }
        QTextCursor cursor(block);
        // setBlockFormat replaces the whole format, so the change is made on a copy that keeps the
        // heading level and spacing.
        QTextBlockFormat format = block.blockFormat();
        format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        cursor.setBlockFormat(format);
    }
}

void FitPictures(QTextDocument& document, const QStringList& folders) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat()) continue;
            QTextImageFormat image = fragment.charFormat().toImageFormat();
            QImage picture;
            for (const QString& folder : folders) {
                if (picture.load(folder + "/" + image.name())) break;
            }
            if (picture.isNull()) {
                std::fprintf(stderr, "ohmwise_manual_pdf: no picture %s\n",
                             qPrintable(image.name()));
                continue;
            }
            // Printing lays out a copy of the document, which keeps its
            // resources but not its base URL: a picture found only through
            // the base URL would be missing from every page.
            document.addResource(QTextDocument::ImageResource, QUrl(image.name()), picture);
            const double width = std::min<double>(picture.width(), kMaxPictureWidth);
            image.setWidth(width);
            image.setHeight(width * picture.height() / picture.width());
            QTextCursor cursor(&document);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(image);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList arguments = QGuiApplication::arguments();
    QStringList pictureFolders;
    if (arguments.size() > 2 && arguments[1] == "--pictures") {
        pictureFolders << arguments[2];
        arguments.remove(1, 2);
    }
    if (arguments.size() < 3) {
        std::fprintf(stderr, "usage: ohmwise_manual_pdf [--pictures FOLDER] OUTPUT.pdf CHAPTER.md...\n");
        return 2;
    }
    const QStringList chapters = arguments.mid(2);
    QString markdown;
    if (!ReadChapters(chapters, &markdown)) return 1;

    const QString folder = QFileInfo(chapters.first()).absolutePath();
    QTextDocument document;
    document.setBaseUrl(QUrl::fromLocalFile(folder + "/"));
    QFont font("DejaVu Sans");
    font.setPointSize(10);
    document.setDefaultFont(font);
    document.setMarkdown(markdown);
    BreakPageBeforeChapters(document);
    pictureFolders << folder;
    FitPictures(document, pictureFolders);

    QPdfWriter writer(arguments[1]);
    writer.setTitle("Ohmwise User Manual");
    writer.setCreator("Ohmwise");
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm),
                                     QPageLayout::Millimeter));
    document.print(&writer);
    if (!QFileInfo(arguments[1]).isFile()) {
        std::fprintf(stderr, "ohmwise_manual_pdf: cannot write %s\n", qPrintable(arguments[1]));
        return 1;
    }
    return 0;
}
