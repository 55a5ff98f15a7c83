#pragma once

#include "HttpServer.h"

#include <QString>

// The pages that the test's own server serves, shared by the page and the
// window cases.
extern const QString arrivedTitle;
extern const QString bigTitle;
extern const QString nonAsciiTitle;
extern const QString longTitle;
extern const QString aliveTitle;

// "/redirect-1" → "/redirect-2" → "/arrived"; "/big" (several megabytes);
// "/non-ascii" and "/long-title"; "/alive" (a small page); "/never" (accepts
// and never answers); "/stall" (headers and a part of the page, then
// nothing); "/late" (a page that comes after some seconds).
void addPageRoutes(HttpServer &server);
