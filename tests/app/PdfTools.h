#pragma once
// What a test reads back from a PDF the console wrote, with the poppler
// tools (poppler-utils).

#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace ohmwise::app::testing {

// The PDF's text (pdftotext), laid out as on the page or as flowing text;
// empty where pdftotext does not finish.
enum class PdfTextLayout { Kept, Flowing };
inline QString PdfText(const QString& path, PdfTextLayout layout = PdfTextLayout::Kept) {
    QStringList arguments;
    if (layout == PdfTextLayout::Kept) arguments << "-layout";
    arguments << path << "-";
    QProcess pdftotext;
    pdftotext.start("pdftotext", arguments);
    if (!pdftotext.waitForFinished(30000)) return {};
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

// The first page of a PDF as pixels (pdftoppm).
inline QImage PdfPage(const QString& path, const QString& prefix) {
    QProcess pdftoppm;
    pdftoppm.start("pdftoppm", {"-r", "72", "-png", "-singlefile", path, prefix});
    if (!pdftoppm.waitForFinished(30000)) return {};
    return QImage(prefix + ".png");
}

// The lines of `pdfimages -list`: a header, then one line a picture; none
// where pdfimages does not finish.
inline QStringList PdfImageList(const QString& path) {
    QProcess pdfimages;
    pdfimages.start("pdfimages", {"-list", path});
    if (!pdfimages.waitForFinished(30000)) return {};
    return QString::fromUtf8(pdfimages.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

}  // namespace ohmwise::app::testing
