// The board's page: the all-time, weekly and daily top 50, plain HTML that a phone reads too.
#include "board/board.h"

#include <chrono>
#include <cstdio>
#include <fstream>

namespace leaderboard {

namespace {

// Works out the board's times and writes its page. boardPage turns one given moment into the start
// of each period through periodStartMs, asks the storage for the entries since then, and writes a
// table for each period, passing names through escapedHtml and times through utcText. The text is
// built whole in memory and returned.
constexpr int pageEntries = 50;

constexpr char style[] = R"(<style>
body { font-family: sans-serif; margin: 0 auto; max-width: 60rem; padding: 1rem; color: #123; background: #f4f9f2; }
h1 { font-size: 1.6rem; }
.boards { display: flex; flex-wrap: wrap; gap: 1rem; }
section { flex: 1 1 18rem; background: #fff; border-radius: .5rem; padding: .5rem 1rem; }
table { width: 100%; border-collapse: collapse; }
td, th { padding: .2rem .3rem; text-align: left; border-bottom: 1px solid #dde; }
td.score, th.score { text-align: right; font-variant-numeric: tabular-nums; }
td.name { overflow-wrap: anywhere; }
.date { color: #567; font-size: .85em; }
</style>
)";

} // namespace

// The file is opened anew at each call, so a changed time counts from the next call on. A file
// that is missing or does not begin with a number is reported on stderr, and the real clock
// answers instead.
long long nowMs(const Settings& settings) {
    if (!settings.clockFile.empty()) {
        std::ifstream input(settings.clockFile);
        long long ms = 0;
        if (input >> ms) {
            return ms;
        }
        std::fprintf(stderr, "lilyhop-board: the clock file %s holds no time\n",
                     settings.clockFile.c_str());
    }
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::optional<Period> periodNamed(std::string_view name) {
    if (name == "all") {
        return Period::All;
    }
    if (name == "week") {
        return Period::Week;
    }
    if (name == "day") {
        return Period::Day;
    }
    return std::nullopt;
}

long long periodStartMs(Period period, long long nowMs) {
    using namespace std::chrono;
    // Rounds down to midnight UTC, whatever the machine's time zone.
    const sys_days today = floor<days>(sys_time<milliseconds>(milliseconds(nowMs)));
    switch (period) {
    case Period::All:
        // The Unix epoch, so no entry submitted after it is left out.
        return 0;
    case Period::Day:
        return duration_cast<milliseconds>(today.time_since_epoch()).count();
    case Period::Week: {
        // Weekdays subtract modulo 7, so the difference runs from 0 to 6: a Monday stays where it
        // is, and a Sunday goes back six days, not forward one.
        const sys_days monday = today - (weekday(today) - Monday);
        return duration_cast<milliseconds>(monday.time_since_epoch()).count();
    }
    }
    return 0;
}

std::string utcText(long long ms, bool iso) {
    using namespace std::chrono;
    const sys_time<milliseconds> time{milliseconds(ms)};
    const sys_days day = floor<days>(time);
    const year_month_day date{day};
    // What is left after whole days, cut to seconds. For 90,061,000 ms one day of 86,400,000 goes
    // first, and the remaining 3,661,000 gives 01:01:01.
    const hh_mm_ss clock{floor<seconds>(time - day)};
    // Either form takes 20 characters with a four-digit year, and snprintf would cut a longer one
    // short.
    char text[40];
    if (iso) {
        std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", int(date.year()),
                      unsigned(date.month()), unsigned(date.day()), int(clock.hours().count()),
                      int(clock.minutes().count()), int(clock.seconds().count()));
    } else {
        std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d UTC", int(date.year()),
                      unsigned(date.month()), unsigned(date.day()), int(clock.hours().count()),
                      int(clock.minutes().count()));
    }
    return text;
}

// Replaces both kinds of quote too, so the result also fits inside a quoted attribute. One pass
// over the input means an added & is not escaped again; the bytes of longer UTF-8 characters pass
// unchanged. Call it once per text: a second call would turn &lt; into &amp;lt;.
std::string escapedHtml(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// All three boards are measured from the same nowMs, so a page made around midnight does not mix
// two days.
std::string boardPage(Storage& storage, long long nowMs, bool withGamePage) {
    std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                       "<title>Lilyhop board</title>\n";
    page += style;
    page += "</head>\n<body>\n<h1>Lilyhop board</h1>\n<p>Every score here was played again by the "
            "board, through the game's own rules, from its replay.";
    if (withGamePage) {
        page += " <a href=\"/game/lilyhop.html\">Play Lilyhop</a>.";
    }
    page += "</p>\n<div class=\"boards\">\n";
    constexpr std::pair<Period, const char*> boards[] = {
        {Period::All, "All time"}, {Period::Week, "This week"}, {Period::Day, "Today"}};
    for (const auto& [period, title] : boards) {
        // The same words that periodNamed reads.
        const char* id = period == Period::All ? "all" : period == Period::Week ? "week" : "day";
        page += "<section id=\"" + std::string(id) + "\">\n<h2>" + title + "</h2>\n";
        const std::vector<Entry> entries =
            storage.board(periodStartMs(period, nowMs), pageEntries, 0);
        // This branch must close its own section, because continue skips the closing tags below.
        if (entries.empty()) {
            page += "<p>No scores yet.</p>\n</section>\n";
            continue;
        }
        page += "<table>\n<tr><th>#</th><th>Name</th><th "
                "class=\"score\">Score</th><th>Replay</th></tr>\n";
        for (const Entry& entry : entries) {
            // Built from fixed text and a number alone, so it goes into the links without
            // escaping.
            const std::string replay = "/api/v1/scores/" + std::to_string(entry.id) + "/replay";
            // The game's page plays the replay where it serves it; else it is downloaded.
            const std::string link =
                withGamePage ? "<a href=\"/game/lilyhop.html?replay=" + replay + "\">watch</a>"
                             : "<a href=\"" + replay + "\" download>replay</a>";
            // The name is the one piece a player typed, so it goes through escapedHtml; the rest
            // are numbers or text made here. The rank belongs to this period's board, so one entry
            // may show a different rank in each table.
            page += "<tr data-id=\"" + std::to_string(entry.id) + "\"><td>" +
                    std::to_string(entry.rank) + "</td><td class=\"name\">" +
                    escapedHtml(entry.name) + "<br><span class=\"date\">" +
                    utcText(entry.submittedMs, false) + "</span></td><td class=\"score\">" +
                    std::to_string(entry.score) + "</td><td>" + link + "</td></tr>\n";
        }
        page += "</table>\n</section>\n";
    }
    page += "</div>\n</body>\n</html>\n";
    return page;
}

} // namespace leaderboard
