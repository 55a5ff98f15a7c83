/*
 * Fills a test server with routes that finish, redirect, stall or come late, and holds the titles
 * that cases compare captions with. Cases call it repeatedly on one server.
 */
#include "PageRoutes.h"

#include <chrono>

using namespace std::chrono_literals;

const QString arrivedTitle = "Arrived";
const QString bigTitle = "Big page";
const QString nonAsciiTitle = QString::fromUtf8("Ärger über Drachen — 日本語 ✓ 🎮");
// 8 characters times 1250 make 10,000. The first 4096 are 512 whole repeats ending in a blank, so
// trimming leaves 4095.
const QString longTitle = QString("Plenvar ").repeated(1250);
const QString aliveTitle = "Alive";

void addPageRoutes(HttpServer &server)
{
    server.setRoute("/redirect-1", HttpServer::redirect("/redirect-2"));
    server.setRoute("/redirect-2", HttpServer::redirect(server.url("/arrived"), 301));
    server.setRoute("/arrived", HttpServer::page(arrivedTitle, "<p>Here.</p>"));

    // Static, so that repeated calls build the text of at least 6,291,456 characters just once.
    static const QString bigBody = [] {
        QString body;
        for (int i = 0; body.size() < 6 * 1024 * 1024; ++i)
            body += "<p>Paragraph " + QString::number(i) + " of a page that goes on and on.</p>\n";
        return body;
    }();
    server.setRoute("/big", HttpServer::page(bigTitle, bigBody));
    server.setRoute("/non-ascii", HttpServer::page(nonAsciiTitle, "<p>Grüße</p>"));
    server.setRoute("/long-title", HttpServer::page(longTitle, "<p>Long</p>"));
    server.setRoute("/alive", HttpServer::page(aliveTitle, "<p>Alive.</p>"));
    server.setRoute("/never", HttpServer::neverAnswer());
    // The title is complete before the stall, so it can reach the caption while the load is still
    // unfinished.
    server.setRoute("/stall", HttpServer::headersThenStall("<!DOCTYPE html><html><head><title>Partial</title>"
                                                           "</head><body><p>The first half"));
    HttpServer::Response late = HttpServer::page("Late", "<p>Late.</p>");
    late.delay = 3s;
    server.setRoute("/late", late);
}
