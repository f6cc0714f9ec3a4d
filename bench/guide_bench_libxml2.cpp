// The yardstick guide_bench measures the app's guide reading against: one
// bare pass of libxml2's xmlTextReader over an XMLTV file, keeping the same
// fields the app keeps (each channel's id and names; each programme's
// channel, start, stop, title and description) as strings, and nothing else.
//
//   guide_bench_libxml2 FILE
//
// Prints libxml2_reader_ms (this thread's processor time), libxml2_reader_wall_ms,
// libxml2_channels and libxml2_programmes.
#include <libxml/xmlreader.h>

#include <QElapsedTimer>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

double threadMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

void keep(std::string& into, xmlChar* text)
{
    into.assign(text ? reinterpret_cast<const char*>(text) : "");
    xmlFree(text);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return std::fprintf(stderr, "usage: guide_bench_libxml2 FILE\n"), 2;
    QElapsedTimer wall;
    wall.start();
    const double cpu = threadMs();
    xmlTextReaderPtr reader = xmlReaderForFile(argv[1], nullptr, XML_PARSE_NONET);
    if (!reader)
        return std::fprintf(stderr, "cannot open %s\n", argv[1]), 1;
    long channels = 0, programmes = 0;
    std::string id, name, channel, start, stop, title, desc;
    size_t kept = 0; // so the strings' work cannot be left out
    while (xmlTextReaderRead(reader) == 1) {
        if (xmlTextReaderNodeType(reader) != XML_READER_TYPE_ELEMENT)
            continue;
        const char* element = reinterpret_cast<const char*>(xmlTextReaderConstLocalName(reader));
        if (std::strcmp(element, "programme") == 0) {
            ++programmes;
            keep(channel, xmlTextReaderGetAttribute(reader, BAD_CAST "channel"));
            keep(start, xmlTextReaderGetAttribute(reader, BAD_CAST "start"));
            keep(stop, xmlTextReaderGetAttribute(reader, BAD_CAST "stop"));
            kept += channel.size() + start.size() + stop.size();
        } else if (std::strcmp(element, "title") == 0) {
            keep(title, xmlTextReaderReadString(reader));
            kept += title.size();
        } else if (std::strcmp(element, "desc") == 0) {
            keep(desc, xmlTextReaderReadString(reader));
            kept += desc.size();
        } else if (std::strcmp(element, "channel") == 0) {
            ++channels;
            keep(id, xmlTextReaderGetAttribute(reader, BAD_CAST "id"));
            kept += id.size();
        } else if (std::strcmp(element, "display-name") == 0) {
            keep(name, xmlTextReaderReadString(reader));
            kept += name.size();
        }
    }
    xmlFreeTextReader(reader);
    std::printf("libxml2_reader_ms=%.0f\n", threadMs() - cpu);
    std::printf("libxml2_reader_wall_ms=%lld\n", wall.elapsed());
    std::printf("libxml2_channels=%ld\n", channels);
    std::printf("libxml2_programmes=%ld\n", programmes);
    std::fprintf(stderr, "  %zu bytes of text kept\n", kept);
    return 0;
}
