#pragma once

#include <QString>

namespace forms {

// The shortest text that reads back as the same single-precision number,
// with "." as the decimal separator whatever the locale.
QString toText(float value);

// Reads text written by toText (surrounding blanks allowed). Throws
// forms::Error for anything that is not a finite single-precision number:
// letters, an empty text, "nan", "inf", a value beyond the range, trailing
// garbage. Never a silent zero.
float toSingle(const QString &text);

} // namespace forms
