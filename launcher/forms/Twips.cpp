/*
 * Converts between twips and whole pixels by scaling with the primary screen's logical DPI, taken
 * separately for each axis.
 */
#include "Twips.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace forms {

namespace {

qreal logicalDpi(Qt::Orientation orientation)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 96;
    return orientation == Qt::Horizontal ? screen->logicalDotsPerInchX()
                                         : screen->logicalDotsPerInchY();
}

} // namespace

int toPixels(float twips, Qt::Orientation orientation)
{
    // Rounds to the nearest pixel: at 96 DPI, 100 twips are 6.67 pixels and become 7.
    return int(std::lround(double(twips) * logicalDpi(orientation) / 1440.0));
}

float toTwips(int pixels, Qt::Orientation orientation)
{
    return float(pixels * 1440.0 / logicalDpi(orientation));
}

} // namespace forms
