/*
 * Converts single-precision numbers to text and back through the locale-free std::to_chars and
 * std::from_chars.
 */
#include "Conversions.h"

#include "Error.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace forms {

QString toText(float value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

float toSingle(const QString &text)
{
    const QByteArray bytes = text.trimmed().toLatin1();
    const char *first = bytes.constData();
    const char *last = first + bytes.size();
    // from_chars takes no leading "+", which a hand-edited store may hold.
    if (first != last && *first == '+')
        ++first;
    float value = 0;
    const auto result = std::from_chars(first, last, value);
    // from_chars stops at the first character it cannot use, so "12px" fails on ptr; it also
    // accepts "inf" and "nan", which isfinite() turns away.
    if (result.ec != std::errc() || result.ptr != last || first == last || !std::isfinite(value))
        throw Error("not a single-precision number: \"" + text.left(40).toStdString() + "\"");
    return value;
}

} // namespace forms
