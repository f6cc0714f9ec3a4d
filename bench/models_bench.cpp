// Movie::listFrom over a generated answer the size of a large line's movie list.
#include "core/models.h"

#include <QByteArray>
#include <QElapsedTimer>

#if __has_include(<sys/resource.h>)
#include <sys/resource.h>
#endif

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Builds a synthetic movie-list answer in memory and times how long Movie::listFrom takes to turn
// it into objects, once with room left behind the text and once without. Each run is bracketed by
// two resource snapshots, whose differences give the page faults and processor time beside the
// wall time. A run that returns the wrong number of movies ends the program with status 1, so a
// partial read never yields a figure.
struct Usage {
    long faults = 0;
    double cpuMs = 0;
};

// Page faults and processor time tell the figure apart from a busy machine's noise.
Usage usage()
{
#if __has_include(<sys/resource.h>)
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    // Minor faults are those served without disk reads. User and system time are added, so 1 s
    // 500000 µs of one counts as 1500 ms; both cover the whole process.
    return {u.ru_minflt, ms(u.ru_utime) + ms(u.ru_stime)};
#else
    // Without getrusage the differences come out as zero, so only the wall times mean anything
    // there.
    return {};
#endif
}

QByteArray movieList(int count)
{
    static const char* const titles[] = {"El Padrino",
                                         "Amélie",
                                         "La Casa de Papel: El Atraco",
                                         "Niño Salvaje",
                                         "The Matrix Reloaded",
                                         "Ciudad de Dios",
                                         "Roma",
                                         "Coco (2017)"};
    static const char* const extensions[] = {"mkv", "mp4", "avi", ""};
    QByteArray out;
    // An element takes fewer than 520 bytes, so this avoids regrowth and leaves the spare capacity
    // that the first case in main needs.
    out.reserve(qsizetype(count) * 520);
    out += '[';
    for (int i = 0; i < count; ++i) {
        if (i)
            out += ',';
        const int id = 100000 + i;
        // Servers differ: some send numbers as text, ratings as reals, tmdb under either key.
        const bool textual = i % 3 == 0;
        out += "{\"num\":" + QByteArray::number(i + 1);
        out += ",\"name\":\"" + QByteArray(titles[i % 8]) + ' ' + QByteArray::number(i) + " [4K] \"";
        out += ",\"stream_type\":\"movie\",\"stream_id\":";
        out += textual ? '"' + QByteArray::number(id) + '"' : QByteArray::number(id);
        out += ",\"stream_icon\":\"https://image.tmdb.example/t/p/w600_and_h900_bestv2/" + QByteArray::number(id, 36) +
               "abcdefghijklmno.jpg\"";
        out += ",\"rating\":";
        // The textual form keeps one decimal and the numeric one drops trailing zeros: i = 30
        // gives "3.0" in quotes, i = 10 gives a bare 1.
        out +=
            textual ? "\"" + QByteArray::number((i % 90) / 10.0, 'f', 1) + "\"" : QByteArray::number((i % 90) / 10.0);
        out += ",\"rating_5based\":" + QByteArray::number((i % 50) / 10.0);
        out += ",\"added\":\"" + QByteArray::number(1600000000 + i * 97) + "\"";
        out += ",\"is_adult\":0,\"category_id\":\"" + QByteArray::number(i % 240) + "\"";
        out += ",\"category_ids\":[" + QByteArray::number(i % 240) + "]";
        out += ",\"container_extension\":\"" + QByteArray(extensions[i % 4]) + "\"";
        out += ",\"custom_sid\":null,\"direct_source\":\"\"";
        if (i % 2)
            out += ",\"tmdb\":\"" + QByteArray::number(i * 7) + "\"";
        else
            out += ",\"tmdb_id\":" + QByteArray::number(i * 7);
        out += ",\"trailer\":\"\"}";
    }
    out += ']';
    return out;
}

} // namespace

int main()
{
    constexpr int count = 120000;
    const QByteArray text = movieList(count);
    std::printf("movie list: %d elements, %.1f MB\n", count, text.size() / 1e6);

    // The reader uses spare capacity behind the text as simdjson's padding; without
    // it the text is copied first.
    QByteArray tight(text.constData(), text.size());
    // The constructor above made a deep copy, so dropping its surplus leaves the capacity of the
    // original text untouched.
    tight.squeeze();
    // The cast gives both pairs the same type, which the braced list needs.
    for (const auto& [label, input] :
         {std::pair{"with spare capacity", &text}, std::pair{"exact size", static_cast<const QByteArray*>(&tight)}}) {
        std::vector<double> runs;
        std::vector<double> cpu;
        long faults = 0;
        for (int run = 0; run < 7; ++run) {
            const Usage before = usage();
            QElapsedTimer timer;
            timer.start();
            const QList<Movie> movies = Movie::listFrom(*input);
            runs.push_back(timer.nsecsElapsed() / 1e6);
            // Taken while the list is still alive, so freeing it is not counted.
            const Usage after = usage();
            faults += after.faults - before.faults;
            cpu.push_back(after.cpuMs - before.cpuMs);
            if (movies.size() != count) {
                std::fprintf(stderr, "read %lld movies, expected %d\n", static_cast<long long>(movies.size()), count);
                return 1;
            }
        }
        std::sort(runs.begin(), runs.end());
        std::sort(cpu.begin(), cpu.end());
        // With seven sorted runs, index 3 is the median. Wall and processor times are sorted
        // apart, so their medians may come from different runs.
        std::printf("Movie::listFrom, %s: median %.1f ms, best %.1f ms; processor median %.1f ms; "
                    "%ld page faults per run (%zu runs)\n",
                    label, runs[runs.size() / 2], runs.front(), cpu[cpu.size() / 2], faults / long(runs.size()),
                    runs.size());
    }
    return 0;
}
