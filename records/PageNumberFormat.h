#pragma once
// The page-number tool's text: a format from the language file with two
// integer placeholders, the current page and the page count
// ("The %d Page,Total %d Pages"). The format is translated text, so it must
// never be trusted to hold exactly two well-formed placeholders.

#include <QString>

namespace ohmwise::records {

// Integer placeholders take the format's arguments in turn:
//   %[index:][-][width][.digits]d   ("u" works as "d"; index 0 or 1 picks an
//   argument and the next placeholder takes the one after it), "%%" is "%".
// A placeholder without an argument left, any other "%" sequence, and
// widths or digit counts over 64 are copied as literal text; a format with
// fewer placeholders simply shows fewer numbers.
QString FormatPageNumber(const QString& format, int page, int pageCount);

}  // namespace ohmwise::records
